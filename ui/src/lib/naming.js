// Output names: the rename rule that proposes a name from a source file name,
// and the check that decides whether a name may be saved.

// The white space trimmed and split at: tab, LF, VT, FF, CR, space, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
const WHITE = '\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff';
const LEADING_OR_TRAILING_WHITE = new RegExp(`^[${WHITE}]+|[${WHITE}]+$`, 'g');
const WHITE_RUN = new RegExp(`[${WHITE}]+`);
const FORBIDDEN = /[\\/:*?"<>|]/;
// C0 and C1 controls and DEL: a text field cannot show them (it drops line
// breaks), so a name holding one would be written other than it is shown.
const CONTROL = /\p{Cc}/u;
const CONTROLS = /\p{Cc}/gu;
const LAST_EXTENSION = /\.[^.]+$/;

/**
 * @param {string} text
 * @returns {string} text without white space at either end
 */
export function trimWhiteSpace(text) {
  return text.replace(LEADING_OR_TRAILING_WHITE, '');
}

/**
 * @param {string} fileName source file name with its extension
 * @param {string} rule "last-word" (also for any unknown value), "first-word" or "whole-name"
 * @returns {string} the proposed output name, without ".jpg" and without control characters
 */
export function applyRenameRule(fileName, rule) {
  return ruleResult(fileName, rule).replace(CONTROLS, '');
}

/** @param {string} fileName @param {string} rule */
function ruleResult(fileName, rule) {
  const base = fileName.replace(LAST_EXTENSION, '');
  if (rule === 'whole-name') return base;
  const trimmed = trimWhiteSpace(base);
  if (trimmed === '') return '';
  const words = trimmed.split(WHITE_RUN);
  return rule === 'first-word' ? words[0] : words[words.length - 1];
}

/**
 * @param {string} name output name without ".jpg"
 * @returns {boolean} not blank, no forbidden or control character, no final full stop
 */
export function isValidName(name) {
  const trimmed = trimWhiteSpace(name);
  return trimmed !== '' && !FORBIDDEN.test(trimmed) && !CONTROL.test(trimmed) && !trimmed.endsWith('.');
}

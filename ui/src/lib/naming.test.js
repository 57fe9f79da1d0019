import { describe, expect, it } from 'vitest';
import { applyRenameRule, isValidName, trimWhiteSpace } from './naming.js';

describe('applyRenameRule', () => {
  it.each([
    // file name, last-word, first-word, whole-name
    ['ANNA ESEMPIO 12345678.jpg', '12345678', 'ANNA', 'ANNA ESEMPIO 12345678'],
    ['12345678 ANNA ESEMPIO.png', 'ESEMPIO', '12345678', '12345678 ANNA ESEMPIO'],
    ['12345678.JPEG', '12345678', '12345678', '12345678'],
    ['scan.front.final.jpg', 'scan.front.final', 'scan.front.final', 'scan.front.final'],
    [' ANNA  12345678 .jpg', '12345678', 'ANNA', ' ANNA  12345678 '],
    ['.jpg', '', '', ''],
    ['   .jpg', '', '', '   '],
    ['noext', 'noext', 'noext', 'noext'],
    ['ends with dot.', 'dot.', 'ends', 'ends with dot.'],
    // every white space of the set splits and trims
    ['\u3000A\u00a0B\u2028C\u202fD\ufeff.jpg', 'D', 'A', '\u3000A\u00a0B\u2028C\u202fD\ufeff'],
    ['A\u200bB.jpg', 'A\u200bB', 'A\u200bB', 'A\u200bB'], // zero-width space is no white space
    // control characters split as white space where they are, and never stay in a name
    ['new\nline 5009.jpg', '5009', 'new', 'newline 5009'],
    ['\tANNA\r\n12345678\u0007.jpg', '12345678', 'ANNA', 'ANNA12345678'],
    ['a\u0000b\u007fc\u0085d 9.png', '9', 'abcd', 'abcd 9']
  ])('%j', (fileName, lastWord, firstWord, wholeName) => {
    expect(applyRenameRule(fileName, 'last-word')).toBe(lastWord);
    expect(applyRenameRule(fileName, 'first-word')).toBe(firstWord);
    expect(applyRenameRule(fileName, 'whole-name')).toBe(wholeName);
    expect(applyRenameRule(fileName, 'something else')).toBe(lastWord);
  });
});

describe('isValidName', () => {
  it.each([
    ['12345678', true],
    ['12345678 (2)', true],
    ['.hidden', true],
    ['12345678   ', true],
    ['a\u0001b', false],
    ['new\nline', false],
    ['tab\tinside', false],
    ['a\u009fb', false],
    ['trailing tab\t', true], // trimmed as white space
    ['', false],
    ['   ', false],
    ['\t\u2003\u3000', false],
    ['12345678.', false],
    ['12345678 .', false],
    ['12345678. ', false],
    ...[...'\\/:*?"<>|'].map((c) => [`ab${c}cd`, false]),
    ['12/34', false],
    ['a:b', false],
    ['what?', false]
  ])('%j -> %s', (name, valid) => {
    expect(isValidName(name)).toBe(valid);
  });

  it('trims exactly the listed white space', () => {
    expect(trimWhiteSpace('\t\n\v\f\r \u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\ufeffX\u200b')).toBe(
      'X\u200b'
    );
  });
});

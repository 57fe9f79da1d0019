// A failure line as the user reads it. The services word a file failure as
// "<step> at path: <path> with error: <reason>", and the page puts its own
// lead ("Not saved: ") in front; the reason is what the user needs first,
// the path comes after it, and the step's wording is left to the tooltip.

const AT_PATH = ' at path: ';
const WITH_ERROR = ' with error: ';

/**
 * @param {string} text the failure as shown, e.g. "Not saved: failed to open
 *   file at path: /out/1.jpg with error: No such file or directory (os error 2)"
 * @returns {{ reason: string, path: string|null }} the lead and the reason
 *   ("Not saved: No such file or directory (os error 2)") and the path
 *   ("/out/1.jpg"); a text in no such form is all reason
 */
export function splitFailure(text) {
  const at = text.indexOf(AT_PATH);
  // The reason is the system's text, which never holds the marker; a path may.
  const withError = text.lastIndexOf(WITH_ERROR);
  if (at < 0 || withError < at + AT_PATH.length) return { reason: text, path: null };
  const step = text.slice(0, at);
  const leadEnd = step.lastIndexOf(': ');
  const lead = leadEnd < 0 ? '' : step.slice(0, leadEnd + 2);
  return { reason: lead + text.slice(withError + WITH_ERROR.length), path: text.slice(at + AT_PATH.length, withError) };
}

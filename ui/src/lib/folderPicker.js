// One folder picker at a time, for the whole page. A second request made
// while one is open (a double click, a click that lands before the modal
// picker is on screen) is ignored: it must not read as a cancel, which would
// throw the user out of what the first picker opened.
import { pickFolder } from './native.js';

let open = false;

/**
 * @param {string} title caption of the picker
 * @returns {Promise<string|null|undefined>} the chosen folder; null when
 *   the user cancelled; undefined when another picker was open already
 */
export async function pickOneFolder(title) {
  if (open) return undefined;
  open = true;
  try {
    return await pickFolder(title);
  } finally {
    open = false;
  }
}

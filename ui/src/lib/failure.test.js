import { describe, expect, it } from 'vitest';
import { splitFailure } from './failure.js';

describe('splitFailure', () => {
  it.each([
    [
      'Not saved: failed to write bytes to file at path: /home/ada/out/1.jpg with error: No space left on device (os error 28)',
      'Not saved: No space left on device (os error 28)',
      '/home/ada/out/1.jpg'
    ],
    [
      'Settings not saved: failed to save store at path: /home/ada/.local/share/dev.tolvane.vandrel/settings.json with error: Is a directory (os error 21)',
      'Settings not saved: Is a directory (os error 21)',
      '/home/ada/.local/share/dev.tolvane.vandrel/settings.json'
    ],
    // a service's text without a lead of the page's own
    ['failed to open file at path: /out/1.jpg with error: gone', 'gone', '/out/1.jpg'],
    // the markers inside the path stay in the path
    [
      'Not saved: failed to open file at path: /a with error: b/ at path: c/1.jpg with error: Permission denied (os error 13)',
      'Not saved: Permission denied (os error 13)',
      '/a with error: b/ at path: c/1.jpg'
    ],
    // texts of no such form are all reason
    ['Not saved: exists unavailable', 'Not saved: exists unavailable', null],
    ['Not saved: 2d canvas unavailable with error: x', 'Not saved: 2d canvas unavailable with error: x', null],
    ['Settings not saved: store unavailable', 'Settings not saved: store unavailable', null]
  ])('%s', (text, reason, path) => {
    expect(splitFailure(text)).toEqual({ reason, path });
  });
});

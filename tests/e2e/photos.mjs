// Photos for tests: ImageMagick and exiftool.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

// Runs ImageMagick's convert / exiftool / identify.
export async function magick(...args) {
  return run("convert", args, { timeout: 60000, maxBuffer: 1 << 26 });
}

export async function exiftool(...args) {
  return run("exiftool", args, { timeout: 30000 });
}

// "WxH" of an image file, as stored.
export async function identify(file, format = "%w x %h %m") {
  const { stdout } = await run("identify", ["-format", format, file], {
    timeout: 30000,
  });
  return stdout.trim();
}

// The small copy of a decoded photo that the face detector is given. It is
// drawn, and the detector run on it, while the photo is decoded ahead:
// showing the photo waits for neither.

/**
 * Longest side of the copy. The model looks at a 128 x 128 input, so a copy
 * five times that finds practically the same box (within a few source pixels
 * on a 12-megapixel photo), while a full 12-megapixel photo costs the
 * detector some 200 ms, its texture upload in software GL most of it.
 */
export const detectionLongSide = 640;

/**
 * Size of the copy of a `width` x `height` image: scaled down to
 * `detectionLongSide` on its longer side, never up, at least 1 x 1.
 * @param {number} width
 * @param {number} height
 * @returns {{ width: number, height: number }}
 */
export function detectionCopySize(width, height) {
  const factor = Math.min(1, detectionLongSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

/**
 * Draws `image` scaled down to the copy's size; the caller closes the copy.
 * Null when the image is no larger than the copy would be, or when no
 * off-screen 2D canvas is available: detection then runs on the image itself.
 * Runs on the page's script thread, synchronously: 20-40 ms for a
 * 12-megapixel photo.
 * @param {ImageBitmap | HTMLImageElement} image
 * @returns {ImageBitmap | null}
 */
export function makeDetectionCopy(image) {
  const { width, height } = detectionCopySize(image.width, image.height);
  if (width === image.width && height === image.height) return null;
  if (typeof OffscreenCanvas === 'undefined') return null;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) return null;
  // A plain bilinear filter aliases on a downscale of five times and more.
  context.imageSmoothingQuality = 'medium';
  context.drawImage(image, 0, 0, width, height);
  // Drawn now: a lazily resized ImageBitmap would be resampled inside the
  // detector, when the photo is shown.
  return canvas.transferToImageBitmap();
}

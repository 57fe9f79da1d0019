// Crop geometry shared by the photo page and the crop stage. All rectangles
// are in source-image pixels at full precision; every function returns a new
// record and leaves its arguments alone.

/** The face crop is this many face heights tall (before the fit cap). */
export const faceHeightFactor = 2.4;
/** The face centre sits this fraction of the crop height below its top. */
export const faceCentreRatio = 0.42;

/**
 * @typedef {{ x: number, y: number, width: number, height: number }} Rect
 */

/**
 * Tallest crop of `aspect` (width / height) that fits the image.
 * @param {number} aspect
 * @param {number} imageWidth
 * @param {number} imageHeight
 */
export function maxCropHeight(aspect, imageWidth, imageHeight) {
  return Math.min(imageHeight, imageWidth / aspect);
}

/**
 * Moves `rect` (size unchanged) to lie inside the image. The lower bound is
 * applied first and the upper last, so a rectangle wider than the image ends
 * on the right edge. Other fields of the record are copied.
 * @template {Rect} T
 * @param {T} rect
 * @param {number} imageWidth
 * @param {number} imageHeight
 * @returns {T}
 */
export function clampToImage(rect, imageWidth, imageHeight) {
  return {
    ...rect,
    x: Math.min(Math.max(rect.x, 0), imageWidth - rect.width),
    y: Math.min(Math.max(rect.y, 0), imageHeight - rect.height)
  };
}

/**
 * Crop around a detected face: 2.4 face heights tall (at most the tallest
 * fitting crop), centred on the face horizontally, with the face centre at
 * 0.42 of the height, then moved inside the image.
 * @param {Rect} face
 * @param {number} aspect
 * @param {number} imageWidth
 * @param {number} imageHeight
 * @returns {Rect}
 */
export function faceCrop(face, aspect, imageWidth, imageHeight) {
  const height = Math.min(face.height * faceHeightFactor, maxCropHeight(aspect, imageWidth, imageHeight));
  const width = height * aspect;
  const cx = face.x + face.width / 2;
  const cy = face.y + face.height / 2;
  return clampToImage({ x: cx - width / 2, y: cy - height * faceCentreRatio, width, height }, imageWidth, imageHeight);
}

/**
 * The largest crop of `aspect`, centred in the image.
 * @param {number} aspect
 * @param {number} imageWidth
 * @param {number} imageHeight
 * @returns {Rect}
 */
export function centredCrop(aspect, imageWidth, imageHeight) {
  const height = maxCropHeight(aspect, imageWidth, imageHeight);
  const width = height * aspect;
  return { x: (imageWidth - width) / 2, y: (imageHeight - height) / 2, width, height };
}

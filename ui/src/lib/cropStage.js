// Geometry and drawing of the crop stage, kept free of component state so it
// can be tested and benchmarked on its own. Coordinates are either source
// pixels (of the decoded image) or stage pixels (CSS pixels inside the stage).
import { maxCropHeight, clampToImage } from '$lib/crop.js';

/** Smallest crop height (source pixels) a corner resize or a wheel step asks for. */
export const minCropHeight = 80;
/** Corner grab radius in screen pixels. */
export const handleRadius = 14;
/** Crop height factor per wheel event. */
export const zoomStep = 1.05;

export const dimColour = 'rgba(0, 0, 0, 0.55)';
export const accentColour = '#4da3ff';
export const outlineWidth = 2;
export const handleSize = 10;

/**
 * @typedef {{ x: number, y: number, width: number, height: number }} Crop
 * @typedef {{ x: number, y: number }} Point
 * @typedef {{ scale: number, offsetX: number, offsetY: number }} View
 * @typedef {{ kind: 'move', grabX: number, grabY: number } | { kind: 'resize', anchorX: number, anchorY: number }} Drag
 */

/**
 * The image shown whole, as large as the stage allows, centred.
 * A stage or image without a measurable size gives scale 0.
 * @returns {View}
 */
export function viewTransform(stageWidth, stageHeight, imageWidth, imageHeight) {
  let scale = Math.min(stageWidth / imageWidth, stageHeight / imageHeight);
  // An image of zero size would give an infinite scale; it has no area to draw either.
  if (!Number.isFinite(scale)) scale = 0;
  return {
    scale,
    offsetX: (stageWidth - imageWidth * scale) / 2,
    offsetY: (stageHeight - imageHeight * scale) / 2,
  };
}

/**
 * @param {number} clientX
 * @param {number} clientY
 * @param {{ left: number, top: number }} canvasBox the canvas's bounding box at that moment
 * @param {View} view
 * @returns {Point}
 */
export function toSourcePoint(clientX, clientY, canvasBox, view) {
  return {
    x: (clientX - canvasBox.left - view.offsetX) / view.scale,
    y: (clientY - canvasBox.top - view.offsetY) / view.scale,
  };
}

/**
 * The first corner within the grab radius, in the order top-left, bottom-left,
 * top-right, bottom-right; answers the opposite corner, which a resize keeps fixed.
 * @param {Point} point
 * @param {Crop} crop
 * @param {number} scale
 * @returns {{ anchorX: number, anchorY: number } | null}
 */
export function hitCorner(point, crop, scale) {
  const radius = handleRadius / scale;
  const left = crop.x;
  const top = crop.y;
  const right = crop.x + crop.width;
  const bottom = crop.y + crop.height;
  const corners = [
    [left, top, right, bottom],
    [left, bottom, right, top],
    [right, top, left, bottom],
    [right, bottom, left, top],
  ];
  for (const [cx, cy, anchorX, anchorY] of corners) {
    if (Math.hypot(point.x - cx, point.y - cy) <= radius) return { anchorX, anchorY };
  }
  return null;
}

/** Edges count as inside. */
export function insideCrop(point, crop) {
  return (
    crop.x <= point.x &&
    point.x <= crop.x + crop.width &&
    crop.y <= point.y &&
    point.y <= crop.y + crop.height
  );
}

/**
 * The rectangle of the output aspect with the anchor as one corner, lying toward
 * the pointer. The minimum height comes first and the room on the pointer's side
 * last, so the result always fits the image (down to height 0 at an edge).
 * A pointer level with the anchor counts as right of it / below it.
 * @returns {Crop}
 */
export function resizeFromAnchor(point, anchorX, anchorY, aspect, imageWidth, imageHeight) {
  const right = point.x >= anchorX;
  const below = point.y >= anchorY;
  let height = Math.max(
    Math.abs(point.y - anchorY),
    Math.abs(point.x - anchorX) / aspect,
    minCropHeight,
  );
  const roomX = right ? imageWidth - anchorX : anchorX;
  const roomY = below ? imageHeight - anchorY : anchorY;
  height = Math.min(height, roomY, roomX / aspect);
  const width = height * aspect;
  return {
    x: right ? anchorX : anchorX - width,
    y: below ? anchorY : anchorY - height,
    width,
    height,
  };
}

/**
 * One zoom step about the crop's centre: a negative vertical delta shrinks the
 * crop (closer view), anything else grows it. The size of the delta is ignored.
 * @returns {Crop}
 */
export function wheelZoom(crop, deltaY, aspect, imageWidth, imageHeight) {
  const factor = deltaY < 0 ? 1 / zoomStep : zoomStep;
  const height = Math.min(
    Math.max(crop.height * factor, minCropHeight),
    maxCropHeight(aspect, imageWidth, imageHeight),
  );
  const width = height * aspect;
  return clampToImage(
    {
      ...crop,
      x: crop.x + (crop.width - width) / 2,
      y: crop.y + (crop.height - height) / 2,
      width,
      height,
    },
    imageWidth,
    imageHeight,
  );
}

/**
 * The drag a pointer press starts: a corner grab wins over a move.
 * @returns {Drag | null} null when the press is outside the crop and away from its corners
 */
export function startDrag(point, crop, scale) {
  const corner = hitCorner(point, crop, scale);
  if (corner) return { kind: 'resize', ...corner };
  if (insideCrop(point, crop)) {
    return { kind: 'move', grabX: point.x - crop.x, grabY: point.y - crop.y };
  }
  return null;
}

/** The crop moved so that the grabbed spot follows the pointer; it stops at the image's edges. */
export function moveCrop(crop, point, grabX, grabY, imageWidth, imageHeight) {
  return clampToImage({ ...crop, x: point.x - grabX, y: point.y - grabY }, imageWidth, imageHeight);
}

/**
 * The crop after the pointer moved to `point` during `drag`.
 * @param {Drag} drag
 * @returns {Crop}
 */
export function dragTo(drag, point, crop, aspect, imageWidth, imageHeight) {
  if (drag.kind === 'move') {
    return moveCrop(crop, point, drag.grabX, drag.grabY, imageWidth, imageHeight);
  }
  return resizeFromAnchor(point, drag.anchorX, drag.anchorY, aspect, imageWidth, imageHeight);
}

/** Cursor shown over the canvas while no drag runs. */
export function cursorAt(point, crop, scale) {
  if (hitCorner(point, crop, scale)) return 'nwse-resize';
  if (insideCrop(point, crop)) return 'move';
  return 'default';
}

/** Device-pixel size of the backing store; halves round upward. */
export function backingSize(stageWidth, stageHeight, ratio) {
  return { width: Math.round(stageWidth * ratio), height: Math.round(stageHeight * ratio) };
}

/**
 * Draws the whole stage from the full image; nothing is cached between calls.
 * The context's backing store must already have its size; `ratio` maps the
 * stage pixels used below onto device pixels.
 * @param {CanvasRenderingContext2D} ctx
 * @param {{ width: number, height: number, pixels: CanvasImageSource }} image its size in
 *   source pixels, and pixels of any size that show all of it
 * @param {Crop} crop
 * @param {View} view
 */
export function drawStage(ctx, image, crop, view, stageWidth, stageHeight, ratio) {
  const { scale, offsetX, offsetY } = view;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, stageWidth, stageHeight);

  const imageWidth = image.width * scale;
  const imageHeight = image.height * scale;
  ctx.drawImage(image.pixels, offsetX, offsetY, imageWidth, imageHeight);

  const left = offsetX + crop.x * scale;
  const top = offsetY + crop.y * scale;
  const width = crop.width * scale;
  const height = crop.height * scale;

  ctx.beginPath();
  ctx.rect(offsetX, offsetY, imageWidth, imageHeight);
  ctx.rect(left, top, width, height);
  ctx.fillStyle = dimColour;
  ctx.fill('evenodd');

  ctx.strokeStyle = accentColour;
  ctx.lineWidth = outlineWidth;
  ctx.strokeRect(left, top, width, height);

  ctx.fillStyle = accentColour;
  const half = handleSize / 2;
  for (const [cx, cy] of [
    [left, top],
    [left + width, top],
    [left, top + height],
    [left + width, top + height],
  ]) {
    ctx.fillRect(cx - half, cy - half, handleSize, handleSize);
  }
}

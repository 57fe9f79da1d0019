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
    offsetY: (stageHeight - imageHeight * scale) / 2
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
    y: (clientY - canvasBox.top - view.offsetY) / view.scale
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
    [right, bottom, left, top]
  ];
  for (const [cx, cy, anchorX, anchorY] of corners) {
    if (Math.hypot(point.x - cx, point.y - cy) <= radius) return { anchorX, anchorY };
  }
  return null;
}

/** Edges count as inside. */
export function insideCrop(point, crop) {
  return crop.x <= point.x && point.x <= crop.x + crop.width && crop.y <= point.y && point.y <= crop.y + crop.height;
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
  let height = Math.max(Math.abs(point.y - anchorY), Math.abs(point.x - anchorX) / aspect, minCropHeight);
  const roomX = right ? imageWidth - anchorX : anchorX;
  const roomY = below ? imageHeight - anchorY : anchorY;
  height = Math.min(height, roomY, roomX / aspect);
  const width = height * aspect;
  return {
    x: right ? anchorX : anchorX - width,
    y: below ? anchorY : anchorY - height,
    width,
    height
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
    maxCropHeight(aspect, imageWidth, imageHeight)
  );
  const width = height * aspect;
  return clampToImage(
    {
      ...crop,
      x: crop.x + (crop.width - width) / 2,
      y: crop.y + (crop.height - height) / 2,
      width,
      height
    },
    imageWidth,
    imageHeight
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

/** Reach (stage pixels) of a crop edge's outline and handles past the edge, antialiasing included. */
const decorationReach = handleSize / 2 + outlineWidth + 1;

/** A rectangle on screen (stage pixels) from one in source pixels. */
export function screenRect(rect, view) {
  return {
    x: view.offsetX + rect.x * view.scale,
    y: view.offsetY + rect.y * view.scale,
    width: rect.width * view.scale,
    height: rect.height * view.scale
  };
}

/** @returns {Crop | null} null when the two do not overlap */
function intersect(a, b) {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const right = Math.min(a.x + a.width, b.x + b.width);
  const bottom = Math.min(a.y + a.height, b.y + b.height);
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null;
}

/**
 * Where the overlay of crop box `a` differs from that of crop box `b` (both
 * on screen): the ring between the box around both, grown by the reach of
 * outline and handles, and their overlap, shrunk by it. Inside the overlap
 * neither dims nor marks anything; outside the box both dim alike. The ring
 * comes as disjoint bands whose edges lie on whole device pixels, so that no
 * pixel is dimmed twice and neighbouring bands' antialiasing never meets.
 * @param {Crop} a
 * @param {Crop} b
 * @param {number} ratio device pixels per stage pixel
 * @param {{ width: number, height: number }} backing the canvas's device-pixel size
 * @returns {Crop[]}
 */
export function changedBands(a, b, ratio, backing) {
  const down = (v) => Math.floor(v * ratio) / ratio;
  const up = (v) => Math.ceil(v * ratio) / ratio;
  const maxX = backing.width / ratio;
  const maxY = backing.height / ratio;
  const left = Math.max(0, down(Math.min(a.x, b.x) - decorationReach));
  const top = Math.max(0, down(Math.min(a.y, b.y) - decorationReach));
  const right = Math.min(maxX, up(Math.max(a.x + a.width, b.x + b.width) + decorationReach));
  const bottom = Math.min(maxY, up(Math.max(a.y + a.height, b.y + b.height) + decorationReach));
  if (right <= left || bottom <= top) return [];
  const outer = { x: left, y: top, width: right - left, height: bottom - top };

  const innerLeft = up(Math.max(a.x, b.x) + decorationReach);
  const innerTop = up(Math.max(a.y, b.y) + decorationReach);
  const innerRight = down(Math.min(a.x + a.width, b.x + b.width) - decorationReach);
  const innerBottom = down(Math.min(a.y + a.height, b.y + b.height) - decorationReach);
  if (innerRight <= innerLeft || innerBottom <= innerTop) return [outer];
  const middle = innerBottom - innerTop;
  return [
    { x: left, y: top, width: right - left, height: innerTop - top },
    { x: left, y: innerBottom, width: right - left, height: bottom - innerBottom },
    { x: left, y: innerTop, width: innerLeft - left, height: middle },
    { x: innerRight, y: innerTop, width: right - innerRight, height: middle }
  ].filter((band) => band.width > 0 && band.height > 0);
}

/**
 * @typedef {{ photo: Crop, box: Crop, ratio: number, backing: { width: number, height: number } }} OverlayView
 *   what an overlay drawing shows: photo and crop on screen, at that ratio, on a backing store of that size
 */

/**
 * The bands to draw so that an overlay showing `previous` (null when nothing
 * is drawn on it yet) shows `next`: the ring between the two crops when only
 * the crop changed, else the whole canvas.
 * @param {OverlayView | null} previous
 * @param {OverlayView} next
 * @returns {Crop[]}
 */
export function overlayBands(previous, next) {
  const same = (a, b) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
  const unchanged =
    previous &&
    previous.ratio === next.ratio &&
    previous.backing.width === next.backing.width &&
    previous.backing.height === next.backing.height &&
    same(previous.photo, next.photo);
  if (unchanged) return changedBands(previous.box, next.box, next.ratio, next.backing);
  return [{ x: 0, y: 0, width: next.backing.width / next.ratio, height: next.backing.height / next.ratio }];
}

/**
 * Draws the photo, whole, at the view's place and size. It has a canvas of its
 * own, drawn only when the photo or the view changes: the engine then repaints
 * no more of it during a drag than the overlay changes.
 * @param {CanvasRenderingContext2D} ctx its backing store already sized
 * @param {{ width: number, height: number, pixels: CanvasImageSource }} image its size in
 *   source pixels, and pixels of any size that show all of it
 * @param {View} view
 * @param {number} ratio maps the stage pixels used here onto device pixels
 */
export function drawPhoto(ctx, image, view, stageWidth, stageHeight, ratio) {
  const photo = screenRect({ x: 0, y: 0, width: image.width, height: image.height }, view);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, stageWidth, stageHeight);
  ctx.drawImage(image.pixels, photo.x, photo.y, photo.width, photo.height);
}

/**
 * Draws the dimming of the photo outside the crop, the crop's outline and its
 * corner handles within `bands` (stage pixels; edges on whole device pixels),
 * which must hold every spot the previous drawing marked and the new one will.
 * Each band is cleared and dimmed on its own and the outline is four bars, so
 * every drawing call touches only the small area the engine must repaint.
 * @param {CanvasRenderingContext2D} ctx
 * @param {Crop} photo the photo on screen
 * @param {Crop} box the crop on screen
 * @param {Crop[]} bands
 * @param {number} ratio
 */
export function drawOverlay(ctx, photo, box, bands, ratio) {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = dimColour;
  for (const band of bands) {
    ctx.clearRect(band.x, band.y, band.width, band.height);
    const dimmed = intersect(band, photo);
    if (!dimmed) continue;
    ctx.beginPath();
    ctx.rect(dimmed.x, dimmed.y, dimmed.width, dimmed.height);
    const hole = intersect(dimmed, box);
    if (hole) ctx.rect(hole.x, hole.y, hole.width, hole.height);
    ctx.fill('evenodd');
  }

  const { x: left, y: top, width, height } = box;
  const line = outlineWidth;
  const half = line / 2;
  ctx.fillStyle = accentColour;
  // The outline centred on the crop's edge; the bars meet under the handles.
  ctx.fillRect(left - half, top - half, width + line, line);
  ctx.fillRect(left - half, top + height - half, width + line, line);
  ctx.fillRect(left - half, top - half, line, height + line);
  ctx.fillRect(left + width - half, top - half, line, height + line);

  const handle = handleSize / 2;
  for (const [cx, cy] of [
    [left, top],
    [left + width, top],
    [left, top + height],
    [left + width, top + height]
  ]) {
    ctx.fillRect(cx - handle, cy - handle, handleSize, handleSize);
  }
}

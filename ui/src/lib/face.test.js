import { beforeEach, describe, expect, it, vi } from 'vitest';

const library = vi.hoisted(() => ({
  forVisionTasks: vi.fn(),
  createFromOptions: vi.fn()
}));

vi.mock('@mediapipe/tasks-vision', () => ({
  FilesetResolver: { forVisionTasks: library.forVisionTasks },
  FaceDetector: { createFromOptions: library.createFromOptions }
}));

/** A fresh copy of the module, so each test starts without a detector. */
async function freshFaceModule() {
  vi.resetModules();
  return import('./face.js');
}

const box = (originX, originY, width, height) => ({ originX, originY, width, height, angle: 0 });
const detection = (boundingBox) => ({
  categories: [{ score: 0.9 }],
  keypoints: [],
  ...(boundingBox && { boundingBox })
});

beforeEach(() => {
  library.forVisionTasks.mockReset().mockResolvedValue({ wasmLoaderPath: 'x.js', wasmBinaryPath: 'x.wasm' });
  library.createFromOptions.mockReset();
});

describe('loadFaceDetector', () => {
  it('creates the detector from the page assets with a page canvas', async () => {
    const { loadFaceDetector } = await freshFaceModule();
    library.createFromOptions.mockResolvedValue({ detect: vi.fn() });
    await loadFaceDetector();
    expect(library.forVisionTasks).toHaveBeenCalledWith('/mediapipe/wasm');
    const [fileset, options] = library.createFromOptions.mock.calls[0];
    expect(fileset).toEqual({ wasmLoaderPath: 'x.js', wasmBinaryPath: 'x.wasm' });
    expect(options).toEqual({
      baseOptions: { modelAssetPath: '/mediapipe/blaze_face_short_range.tflite' },
      runningMode: 'IMAGE',
      canvas: expect.any(HTMLCanvasElement)
    });
  });

  it('rejects with the library error and keeps detection off', async () => {
    const { loadFaceDetector, detectFace } = await freshFaceModule();
    const error = new Error('Input tensor has type float32');
    library.createFromOptions.mockRejectedValue(error);
    await expect(loadFaceDetector()).rejects.toBe(error);
    expect(detectFace({})).toBeNull();
  });
});

describe('closeFaceDetector', () => {
  it.each([
    ['closes the detector held', () => {}],
    [
      'forgets it also when closing fails',
      () => {
        throw new Error('context lost');
      }
    ]
  ])('%s: detection is off until the next load, which makes a new one', async (_, close) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { loadFaceDetector, closeFaceDetector, detectFace } = await freshFaceModule();
    const first = { detect: vi.fn(() => ({ detections: [detection(box(1, 2, 3, 4))] })), close: vi.fn(close) };
    const second = { detect: vi.fn(() => ({ detections: [detection(box(5, 6, 7, 8))] })), close: vi.fn() };
    library.createFromOptions.mockResolvedValueOnce(first).mockResolvedValueOnce(second);
    await loadFaceDetector();
    closeFaceDetector();
    expect(first.close).toHaveBeenCalledTimes(1);
    expect(detectFace({})).toBeNull();
    expect(first.detect).not.toHaveBeenCalled();
    await loadFaceDetector();
    expect(detectFace({})).toEqual({ x: 5, y: 6, width: 7, height: 8 });
    closeFaceDetector();
    closeFaceDetector();
    expect(second.close).toHaveBeenCalledTimes(1);
  });
});

describe('detectFace', () => {
  it('returns null and calls nothing before a detector is loaded', async () => {
    const { detectFace } = await freshFaceModule();
    expect(detectFace({})).toBeNull();
    expect(library.createFromOptions).not.toHaveBeenCalled();
  });

  it.each([
    ['one face', [box(10, 20, 30, 40)], { x: 10, y: 20, width: 30, height: 40 }],
    [
      'the largest of several',
      [box(0, 0, 10, 10), box(5, 6, 40, 50), box(1, 1, 20, 20)],
      { x: 5, y: 6, width: 40, height: 50 }
    ],
    ['equal areas keep the first', [box(1, 2, 20, 10), box(3, 4, 10, 20)], { x: 1, y: 2, width: 20, height: 10 }],
    [
      'a later, strictly larger box replaces',
      [box(1, 2, 20, 10), box(3, 4, 10, 21)],
      { x: 3, y: 4, width: 10, height: 21 }
    ],
    ['detections without a box are skipped', [null, box(7, 8, 5, 5), null], { x: 7, y: 8, width: 5, height: 5 }],
    ['a box reaching past the edges is kept as is', [box(-12, -3, 50, 60)], { x: -12, y: -3, width: 50, height: 60 }],
    ['no box at all', [null, null], null],
    ['no detections', [], null]
  ])('%s', async (_, boxes, expected) => {
    const { loadFaceDetector, detectFace } = await freshFaceModule();
    const detect = vi.fn(() => ({ detections: boxes.map(detection) }));
    library.createFromOptions.mockResolvedValue({ detect });
    await loadFaceDetector();
    const image = { width: 100, height: 100 };
    const face = detectFace(image);
    expect(face).toEqual(expected);
    expect(detect).toHaveBeenCalledWith(image);
    if (face) expect(Object.keys(face)).toEqual(['x', 'y', 'width', 'height']);
  });

  it('lets errors of the detector reach the caller', async () => {
    const { loadFaceDetector, detectFace } = await freshFaceModule();
    library.createFromOptions.mockResolvedValue({
      detect: () => {
        throw new Error('no WebGL');
      }
    });
    await loadFaceDetector();
    expect(() => detectFace({})).toThrow('no WebGL');
  });

  it.each([
    [
      'a copy of a quarter',
      { width: 480, height: 640 },
      [box(10, 20, 30, 40)],
      { x: 63, y: 125, width: 188, height: 250 }
    ],
    [
      'the largest box in the copy',
      { width: 480, height: 640 },
      [box(0, 0, 10, 10), box(-4, 3, 20, 20)],
      { x: -25, y: 19, width: 125, height: 125 }
    ],
    ['no box in the copy', { width: 480, height: 640 }, [], null]
  ])('runs on %s and answers in the image pixels', async (_, copy, boxes, expected) => {
    const { loadFaceDetector, detectFace } = await freshFaceModule();
    const detect = vi.fn(() => ({ detections: boxes.map(detection) }));
    library.createFromOptions.mockResolvedValue({ detect });
    await loadFaceDetector();
    expect(detectFace({ width: 3000, height: 4000 }, copy)).toEqual(expected);
    expect(detect).toHaveBeenCalledWith(copy);
  });
});

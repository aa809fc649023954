#!/usr/bin/env node
// Draws the client marks (a monogram on a tinted disc) and the favicon as
// PNG files in public/. Our own simple artwork: shapes are signed-distance
// functions, rendered with 4x4 supersampling and written by a tiny encoder.
// Run: node scripts/make-logos.mjs
import { deflateSync } from "node:zlib";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const publicDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "public");

// --- PNG encoding -----------------------------------------------------------
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function encodePng(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0; // filter: none
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// --- Shapes (unit square coordinates, 0..1; negative distance = inside) ------
const circle = (cx, cy, r) => (x, y) => Math.hypot(x - cx, y - cy) - r;
const ring = (cx, cy, r, w) => (x, y) => Math.abs(Math.hypot(x - cx, y - cy) - r) - w / 2;
function segment(ax, ay, bx, by, w) {
  return (x, y) => {
    const px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - dx * t, py - dy * t) - w / 2;
  };
}
const union = (...shapes) => (x, y) => Math.min(...shapes.map((s) => s(x, y)));
const minus = (a, b) => (x, y) => Math.max(a(x, y), -b(x, y));
const roundedSquare = (r) => (x, y) => {
  const qx = Math.abs(x - 0.5) - (0.5 - r), qy = Math.abs(y - 0.5) - (0.5 - r);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
};
// A ring with a wedge cut out on the right: the letter C.
const letterC = (cx, cy, r, w) => minus(ring(cx, cy, r, w), (x, y) => {
  const angle = Math.atan2(y - cy, x - cx);
  return Math.abs(angle) < 0.75 && x > cx ? -1 : 1;
});

function render(size, layers) {
  const rgba = Buffer.alloc(size * size * 4);
  const S = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const x = (px + (sx + 0.5) / S) / size, y = (py + (sy + 0.5) / S) / size;
          // Paint layers bottom to top with "over" compositing.
          let cr = 0, cg = 0, cb = 0, ca = 0;
          for (const [shape, [lr, lg, lb, la = 1]] of layers) {
            if (shape(x, y) > 0) continue;
            cr = lr * la + cr * (1 - la);
            cg = lg * la + cg * (1 - la);
            cb = lb * la + cb * (1 - la);
            ca = la + ca * (1 - la);
          }
          r += cr; g += cg; b += cb; a += ca;
        }
      }
      const n = S * S, i = (py * size + px) * 4;
      // Stored un-premultiplied.
      rgba[i] = a ? Math.round((r / a) * 255) : 0;
      rgba[i + 1] = a ? Math.round((g / a) * 255) : 0;
      rgba[i + 2] = a ? Math.round((b / a) * 255) : 0;
      rgba[i + 3] = Math.round((a / n) * 255);
    }
  }
  return encodePng(size, rgba);
}

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
const WHITE = [1, 1, 1];

const marks = {
  // C on a warm clay disc.
  claude: [
    [circle(0.5, 0.5, 0.48), hex("#c8684a")],
    [letterC(0.5, 0.5, 0.22, 0.1), WHITE],
  ],
  // A prompt chevron and underscore on a slate disc.
  codex: [
    [circle(0.5, 0.5, 0.48), hex("#3b4252")],
    [union(segment(0.32, 0.34, 0.48, 0.5, 0.09), segment(0.48, 0.5, 0.32, 0.66, 0.09)), WHITE],
    [segment(0.54, 0.66, 0.7, 0.66, 0.09), WHITE],
  ],
  // An open ring and a slash on a green disc.
  opencode: [
    [circle(0.5, 0.5, 0.48), hex("#2f7d5b")],
    [ring(0.5, 0.5, 0.2, 0.09), WHITE],
    [segment(0.62, 0.3, 0.38, 0.7, 0.07), WHITE],
  ],
};

mkdirSync(path.join(publicDir, "logos"), { recursive: true });
for (const [name, layers] of Object.entries(marks)) {
  writeFileSync(path.join(publicDir, "logos", `${name}.png`), render(640, layers));
}

// Favicon: the product's chevron and cursor bar on the dark surface.
const pink = hex("#ff2d78");
writeFileSync(
  path.join(publicDir, "favicon.png"),
  render(64, [
    [roundedSquare(0.2), hex("#131316")],
    [union(segment(0.24, 0.28, 0.46, 0.5, 0.11), segment(0.46, 0.5, 0.24, 0.72, 0.11)), pink],
    [segment(0.55, 0.72, 0.78, 0.72, 0.1), pink],
  ]),
);
console.log("wrote logos and favicon to", publicDir);

// Writes the reference fixture for test_color: Material colour roles, HCT
// measurements and HCT solutions computed by the published Material colour
// library, so the C++ generator can be checked without node or a network.
//
// Regenerate (the fixture in the repository came from version 0.4.0):
//   npm install --prefix /tmp/mcu @material/material-color-utilities@0.4.0
//   node tests/ui_color/gen_reference.mjs \
//       /tmp/mcu/node_modules/@material/material-color-utilities \
//       > tests/ui_color/reference_schemes.json
// An optional third argument sets how many pseudo-random seeds join the named
// ones (default 24); a large number makes a one-off stress fixture.

import { register } from 'node:module';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const pkgDir = path.resolve(process.argv[2] ?? '/tmp/mcu/node_modules/@material/material-color-utilities');
const randomCount = Number(process.argv[3] ?? 24);

// The package's ES modules import siblings without a ".js" suffix, which
// node's resolver refuses; retry such imports with the suffix.
const hook = `export async function resolve(specifier, ctx, next) {
  try { return await next(specifier, ctx); } catch (e) {
    if (e.code === 'ERR_MODULE_NOT_FOUND' && specifier.startsWith('.') && !specifier.endsWith('.js'))
      return next(specifier + '.js', ctx);
    throw e;
  }
}`;
register('data:text/javascript,' + encodeURIComponent(hook), import.meta.url);

const mcu = await import(pathToFileURL(path.join(pkgDir, 'index.js')).href);
const { DynamicScheme, Hct, SchemeTonalSpot, TonalPalette } = mcu;
const version = JSON.parse(readFileSync(path.join(pkgDir, 'package.json'), 'utf8')).version;

const hex = (argb) => '#' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

const namedSeeds = [
  0xFFC05F3C, // the program's seed
  0xFF808080, // mid grey
  0xFF000000, // black
  0xFFFFFFFF, // white
  0xFF0000FF, // saturated blue
  0xFF00FF00, // saturated green
  0xFFFFFF00, // yellow
  0xFF7F8081, // near-grey, tiny chroma
  0xFFFF0000, // red
  0xFF6750A4, // violet
  0xFF00FFFF, // cyan
  0xFFFF00FF, // magenta
  0xFF3C6E2F, // dark green
  0xFFE8C547, // gold
  0xFF1A1C1E, // near-black
  0xFFF6F2EA, // near-white, warm
];

// Deterministic pseudo-random seeds (xorshift32).
let state = 0x2545F491;
const randomSeeds = [];
for (let i = 0; i < randomCount; i++) {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  randomSeeds.push((0xFF000000 | (state & 0xFFFFFF)) >>> 0);
}

// Every role the scheme exposes: its getters, minus any that this version
// does not define for the scheme.
const probe = new SchemeTonalSpot(Hct.fromInt(0xFFC05F3C), false, 0);
const roles = Object.entries(Object.getOwnPropertyDescriptors(DynamicScheme.prototype))
  .filter(([, d]) => d.get)
  .map(([name]) => name)
  .filter((name) => { try { probe[name]; return true; } catch { return false; } });

const schemes = [];
const addScheme = (seed, dark, contrast) => {
  const s = new SchemeTonalSpot(Hct.fromInt(seed), dark, contrast);
  schemes.push({ seed: hex(seed), dark, contrast, colors: roles.map((r) => hex(s[r])) });
};
for (const seed of [...namedSeeds, ...randomSeeds])
  for (const dark of [false, true]) addScheme(seed, dark, 0);
for (const seed of namedSeeds.slice(0, 4))
  for (const dark of [false, true])
    for (const contrast of [-1, -0.5, 0.5, 1]) addScheme(seed, dark, contrast);

const hct = [...namedSeeds, 0xFF123456, 0xFFABCDEF].map((argb) => {
  const h = Hct.fromInt(argb);
  return { argb: hex(argb), hue: h.hue, chroma: h.chroma, tone: h.tone };
});

// Solver requests: inside the gamut, at its edge, far outside it, and the
// degenerate tones and chromas.
const solver = [];
for (const hue of [0, 27.5, 101, 209.5, 282.3, 359.9])
  for (const chroma of [0, 16, 48, 150])
    for (const tone of [0, 0.5, 30, 50, 73.2, 99.95, 100])
      solver.push({ hue, chroma, tone, argb: hex(Hct.from(hue, chroma, tone).toInt()) });

// Palettes: key colour and a sweep of tones, including tone 99 of a yellow,
// which palettes define specially.
const palettes = [];
for (const [hue, chroma] of [[27.4, 36], [110, 48], [209.5, 6], [282.3, 120]]) {
  const p = TonalPalette.fromHueAndChroma(hue, chroma);
  const tones = [0, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 98, 99, 100, 37.5];
  palettes.push({ hue, chroma, key: hex(p.keyColor.toInt()), tones, argb: tones.map((t) => hex(p.tone(t))) });
}

// One record per line keeps diffs of the fixture readable.
const lines = [];
lines.push('{');
lines.push(`"generator": ${JSON.stringify(`@material/material-color-utilities ${version}, SchemeTonalSpot, specVersion ${probe.specVersion}`)},`);
lines.push(`"roles": ${JSON.stringify(roles)},`);
lines.push('"schemes": [');
lines.push(schemes.map((s) => JSON.stringify(s)).join(',\n'));
lines.push('],');
lines.push('"hct": [');
lines.push(hct.map((h) => JSON.stringify(h)).join(',\n'));
lines.push('],');
lines.push('"solver": [');
lines.push(solver.map((h) => JSON.stringify(h)).join(',\n'));
lines.push('],');
lines.push('"palettes": [');
lines.push(palettes.map((p) => JSON.stringify(p)).join(',\n'));
lines.push(']');
lines.push('}');
process.stdout.write(lines.join('\n') + '\n');

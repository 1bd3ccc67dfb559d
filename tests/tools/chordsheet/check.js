// Reads a ChordPro chart as web chord apps do (chordsheetjs), transposes it up two semitones and
// checks that every chord and every bar survived: each chord of the grid lines and of the chord
// line comes back two semitones up with its kind and bass, everything else unchanged.
//   node check.js CHART.cho
'use strict';
const fs = require('fs');
const { ChordProParser, ChordProFormatter } = require('chordsheetjs');

const pitch = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };
const notSymbols = new Set(['|', '||', '|.', '|:', ':|', ':|:', '.', '%', '%%', 'N.C.']);

// "F#m7/C#" -> { root: 6, rest: "m7", bass: 1 }, or null for anything that is no chord name.
function chordName(token) {
  const m = /^([A-G])([#b]?)([^/]*)(?:\/([A-G])([#b]?))?$/.exec(token);
  if (!m) return null;
  const pc = (letter, accidental) => (pitch[letter] + (accidental === '#' ? 1 : accidental === 'b' ? -1 : 0) + 12) % 12;
  return { root: pc(m[1], m[2]), rest: m[3], bass: m[4] ? pc(m[4], m[5]) : -1 };
}

function tokens(line) {
  return line.includes('|') ? line.trim().split(/\s+/) : (line.match(/\[[^\]]*\]/g) || []).map((t) => t.slice(1, -1));
}

const text = fs.readFileSync(process.argv[2], 'utf8');
const song = new ChordProParser().parse(text);
const problems = [...(song.warnings || [])].map((w) => `parser: ${w.message || w}`);
const written = new ChordProFormatter().format(song.transpose(2)).split('\n');
const original = new ChordProFormatter().format(song).split('\n');

if (written.length !== original.length) problems.push(`${original.length} lines became ${written.length}`);

let chords = 0;
let bars = 0;
const inGrid = (line) => /^\s*\|/.test(line);
const chordLine = (line) => /^\s*(\[[^\]]+\]\s*)+$/.test(line);

for (let i = 0; i < Math.min(written.length, original.length); ++i) {
  if (!inGrid(original[i]) && !chordLine(original[i])) continue;
  const before = tokens(original[i]);
  const after = tokens(written[i]);
  if (before.length !== after.length) {
    problems.push(`line ${i + 1}: "${original[i]}" became "${written[i]}"`);
    continue;
  }
  before.forEach((token, k) => {
    if (token === '|' || token === ':|' || token === '|:') bars += inGrid(original[i]) ? 1 : 0;
    const name = notSymbols.has(token) || /^\d+x$/.test(token) ? null : chordName(token);
    if (!name) {
      if (after[k] !== token) problems.push(`line ${i + 1}: "${token}" became "${after[k]}"`);
      return;
    }
    ++chords;
    const moved = chordName(after[k]);
    const ok = moved && moved.root === (name.root + 2) % 12 && moved.rest === name.rest
      && moved.bass === (name.bass < 0 ? -1 : (name.bass + 2) % 12);
    if (!ok) problems.push(`line ${i + 1}: "${token}" transposed to "${after[k]}"`);
  });
}

if (chords === 0) problems.push('no chords found');
for (const p of problems) console.log(p);
console.log(`${chords} chords, ${bars} bar lines, ${problems.length} problems`);
process.exit(problems.length === 0 ? 0 : 1);

// Reference outputs for the speech text pipeline, computed by an ECMAScript
// engine. The C++ pipeline runs its patterns on PCRE2; this script runs the
// same steps on the engine whose semantics they must reproduce, over a
// generated corpus (astral characters, lone surrogates, odd white space and
// every markup form included), and writes what it got as a test fixture.
//
//   node tests/read_aloud/ecma_reference.mjs          rewrite ecma_expected.json
//   node tests/read_aloud/ecma_reference.mjs --check  exit 1 if the fixture is stale

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';

// ---------------------------------------------------------------------------
// The pipeline, step by step, with the engine's own regular expressions.

const TRIM_SET = '\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff';
const trimStartRe = new RegExp(`^[${TRIM_SET}]+`);
const trimEndRe = new RegExp(`[${TRIM_SET}]+$`);
const trim = (s) => s.replace(trimStartRe, '').replace(trimEndRe, '');
const rtrim = (s) => s.replace(trimEndRe, '');

const BOOKS = ('創世記、出埃及記、利未記、民數記、申命記、約書亞記、士師記、路得記、撒母耳記上、撒母耳記下、列王紀上、'
  + '列王紀下、歷代志上、歷代志下、以斯拉記、尼希米記、以斯帖記、約伯記、詩篇、箴言、箴言書、傳道書、雅歌、哀歌、以賽亞書、'
  + '耶利米書、耶利米哀歌、以西結書、但以理書、何西阿書、約珥書、阿摩司書、俄巴底亞書、約拿書、彌迦書、那鴻書、哈巴谷書、'
  + '西番雅書、哈該書、撒迦利亞書、瑪拉基書、馬太福音、馬可福音、路加福音、約翰福音、使徒行傳、羅馬書、哥林多前書、哥林多後書、'
  + '加拉太書、以弗所書、腓立比書、歌羅西書、帖撒羅尼迦前書、帖撒羅尼迦後書、提摩太前書、提摩太後書、提多書、腓利門書、希伯來書、'
  + '雅各書、彼得前書、彼得後書、約翰一書、約翰二書、約翰三書、約翰壹書、約翰貳書、約翰叄書、猶大書、啓示錄、創、出、利、民、申、'
  + '書、士、得、撒上、撒下、王上、王下、代上、代下、拉、尼、斯、伯、詩、箴、傳、歌、哀、賽、耶、結、但、何、珥、摩、俄、拿、彌、'
  + '鴻、哈、番、該、亞、瑪、太、可、路、約、徒、馬太、馬可、路加、約翰、羅、林前、林後、哥前、哥後、加、弗、腓、西、加拉太、歌羅西、'
  + '以弗所、腓立比、希伯來、雅各、猶大、帖前、帖後、提前、提後、多、門、來、雅、彼前、彼後、約壹、約貳、約叄、猶、啓').split('、');
if (BOOKS.length !== 150 || BOOKS.filter((b) => b.length > 1).length !== 101) throw new Error('book table');
const BOUNDARY = '參讀引看默翻據想在到如';

const ruleLineRe = /^[\s─━═_=－—\-·?>]+$/;
const tableRuleRe = /^\s*\|[\s:\-\|]+\|\s*$/;
const labelRe = /【([^】]{0,60})】/g;
const endPunctRe = /[。！？；，、：,.!?;:…）”』」】]$/;
const bareVerseRe = /(\d{1,3})\s*[:：]\s*(\d{1,3})/g;
const bookAnywhereRe = new RegExp(BOOKS.filter((b) => b.length > 1).join('|'), 'g');
const verseRefRe = new RegExp('(《?(?:' + BOOKS.join('|')
  + ')》?)[\\s,，、|｜]*(\\d{1,3})\\s*[:：]\\s*(\\d{1,3})((?:\\s*[-–—~至,，、]\\s*(?:\\d{1,3}\\s*[:：]\\s*)?\\d{1,3})*)', 'g');

const isDropped = (cp) => (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF)
  || (cp >= 0x2B00 && cp <= 0x2BFF) || (cp >= 0x2460 && cp <= 0x24FF) || (cp >= 0x2776 && cp <= 0x2793)
  || cp === 0xFE0F || (cp >= 0x0370 && cp <= 0x03FF) || (cp >= 0x1F00 && cp <= 0x1FFF)
  || (cp >= 0x0590 && cp <= 0x05FF);

function stripRunes(text) {
  const out = [];
  let afterDropped = false;
  for (const ch of text) {  // code points; a lone surrogate is one of its own
    const cp = ch.codePointAt(0);
    if (isDropped(cp)) {
      if (!afterDropped && out.length && out[out.length - 1] === ' ') out.pop();
      afterDropped = true;
    } else if (cp === 0x20 && afterDropped) {
      // dropped with the symbol before it
    } else {
      out.push(ch);
      afterDropped = false;
    }
  }
  return out.join('');
}

const POLY = [
  ['興奮', '激動'], ['模樣', '樣子'], ['睡着', '入睡'], ['着急', '急切'], ['着手', '動手', '表推'],
  ['着重', '重視', '擔建塑新', '聽學'], ['畜牧', '養殖'], ['妥當', '穩妥'], ['提防', '防備'], ['反省', '反思'],
  ['炫耀', '誇耀'], ['將就', '湊合', '寢'], ['單張', '單頁'],
];

function fixPolyphones(text) {
  if (!text) return text;
  for (const [word, replacement, nextBlock, prevBlock] of POLY) {
    if (!text.includes(word)) continue;
    let out = '';
    let done = 0;
    for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, done)) {
      let keep = false;
      if (prevBlock && at > 0 && prevBlock.includes(text[at - 1])) keep = true;
      else if (nextBlock && at + word.length < text.length && nextBlock.includes(text[at + word.length])) keep = true;
      out += text.slice(done, at) + (keep ? word : replacement);
      done = at + word.length;
    }
    text = out + text.slice(done);
  }
  return text;
}

const chapterUnit = (book) => (book === '詩篇' || book === '詩' ? '篇' : '章');

function singleCharBoundaryOk(text, start) {
  if (start === 0) return true;
  const c = text.charCodeAt(start - 1);
  if (c >= 0x3400 && c <= 0x9FFF) return BOUNDARY.includes(text[start - 1]);
  if (c >= 0xF900 && c <= 0xFAFF) return false;
  return true;
}

function expandVerseTail(tail, unit) {
  let out = '';
  for (const m of tail.matchAll(/([-–—~至,，、])|(\d{1,3}(?:\s*[:：]\s*\d{1,3})?)/g)) {
    if (m[1] !== undefined) continue;
    const n = m[2].replace(/\s/g, '');
    const before = rtrim(tail.slice(0, m.index));
    const s = before.length ? before[before.length - 1] : '';
    if (/[:：]/.test(n)) {
      const [chapter, verse] = n.split(/[:：]/);
      out += '至' + chapter + unit + verse + '節';
    } else if (s === '、' || s === ',' || s === '，') {
      out += '、' + n + '節';
    } else {
      out += '至' + n + '節';
    }
  }
  return out;
}

function expandBareRefs(text, unit) {
  const positions = [...text.matchAll(bookAnywhereRe)].map((m) => m.index);
  if (!positions.length && !text.includes('（') && !text.includes('(')) return text;
  return text.replace(bareVerseRe, (m, g1, g2, offset) => {
    const before = offset > 0 ? text[offset - 1] : '';
    const after = offset + m.length < text.length ? text[offset + m.length] : '';
    if (/[\d.:：]/.test(before) || /[\d.:：]/.test(after)) return m;
    if (before === '（' || before === '(' || positions.some((p) => p < offset)) return g1 + unit + g2 + '節';
    return m;
  });
}

function expandVerseRefs(text) {
  if (!text.includes(':') && !text.includes('：')) return text;
  let unit = '章';
  const result = text.replace(verseRefRe, (m, g1, g2, g3, g4, offset) => {
    const book = g1.replace(/[《》]/g, '');
    if (book.length === 1 && !singleCharBoundaryOk(text, offset)) return m;
    unit = chapterUnit(book);
    return book + g2 + unit + g3 + '節' + expandVerseTail(g4 ?? '', unit);
  });
  if (!result.includes(':') && !result.includes('：')) return result;
  return expandBareRefs(result, unit);
}

function cleanLine(line) {
  let s = trim(line);
  if (!s) return '';
  s = trim(s.replace(/[─━═_=－—]{3,}$/g, ''));
  s = trim(s.replace(/^[─━═_=－—]{3,}/g, ''));
  if (!s) return '';
  if (ruleLineRe.test(s)) return '';
  if (tableRuleRe.test(s)) return '';
  s = s.replace(/\*\*([^*]+)\*\*/g, '$1');
  s = s.replace(/^#{1,6}\s*/g, '');
  s = s.replace(/^[-*]\s+/g, '');
  s = s.replace(/^\d+\.\s+/g, '');
  s = s.replaceAll('|', '，').replaceAll('`', '');
  if (!trim(s)) return '';
  s = trim(s.replace(labelRe, ''));
  if (!s) return '';
  s = expandVerseRefs(fixPolyphones(stripRunes(s)));
  if (s && !endPunctRe.test(s)) s += '。';
  return s;
}

const buildSpeechText = (text) => text.split('\n').map(cleanLine).filter((l) => l).join('\n');

function splitForSpeech(text) {
  const out = [];
  for (const raw of text.split('\n')) {
    const line = trim(raw);
    if (!line) continue;
    if (line.length <= 160) {
      out.push(line);
      continue;
    }
    let buf = '';
    for (const m of line.matchAll(/[^。！？；\n]+[。！？；]*/g)) {
      const piece = m[0];
      if (buf && buf.length + piece.length > 160) {
        const t = trim(buf);
        if (t) out.push(t);
        buf = '';
      }
      buf += piece;
    }
    const t = trim(buf);
    if (t) out.push(t);
  }
  return out;
}

const planChunks = (text) => splitForSpeech(buildSpeechText(text));

// ---------------------------------------------------------------------------
// The corpus: seeded, so the fixture only changes when this script does.

let seed = 0x5eed1234;
function rand() {  // mulberry32
  seed = (seed + 0x6D2B79F5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(rand() * n);
const pick = (xs) => xs[int(xs.length)];

const WORDS = ['孩子', '今天', '我們', '父母', '情緒', '陪伴', '練習', '晚餐時', '說一句', '慢慢來', '可以', '天', '見',
  '又見', '大家', '記得', 'ok', 'Mom', 'abc', '一起', '先聽', '再說', '规则', '㐀', '豈', '𠀀', '𝒜', '\u{1FB00}'];
const POLY_WORDS = ['興奮', '模樣', '睡着了', '着急', '着手', '戴着手表', '推着手推車', '背着重擔', '試着重新', '聽着重要',
  '學着重視', '着重', '畜牧', '妥當', '提防', '反省', '炫耀', '將就', '即將就寢', '將就一下', '單張', '着着手', '興奮奮'];
const SPACES = [' ', ' ', ' ', '  ', '\t', '\u3000', '\u00a0', '\u0085', '\ufeff', '\u2028', '\u200a', '\r', '\u000b'];
const PUNCT = ['。', '！', '？', '；', '，', '、', '：', ',', '.', '!', '?', ';', ':', '…', '）', '”', '』', '」', '】',
  '（', '(', ')', '《', '》', '｜', '|'];
const SEPS = ['-', '–', '—', '~', '至', ',', '，', '、'];
const SYMBOLS = ['😀', '🌱', '🫶', '❤', '❤️', '✅', '⭐', '①', '❶', '➓', '\ufe0f', 'αγάπη', 'ἀγάπη', 'שָׁלוֹם', 'λόγος',
  '\ud83d', '\ude00', '\ud800\ud800', '🙂👍', '⬛'];
const MARKUP = ['# ', '## ', '###', '####### ', '#', '- ', '* ', '-', '*', '1. ', '12.', '3.5', '**', '`', '|', '【重點】',
  '【', '】', '【' + '長'.repeat(60) + '】', '【' + '長'.repeat(61) + '】', '【】', '───', '━━━━', '===', '___', '－－－',
  '————', '---', '- - -', '·', '???', '>', '==', '—'];

const digits = () => String(int(10 ** (1 + int(4)))).padStart(1 + int(2), '0').slice(0, 1 + int(4));
const colon = () => pick([':', '：', ' : ', '：\u3000', ':']);
const space = () => (rand() < 0.6 ? '' : pick(SPACES));

function reference() {
  let book = pick(BOOKS);
  const r = rand();
  if (r < 0.15) book = '《' + book + '》';
  else if (r < 0.2) book = '《' + book;
  else if (r < 0.25) book = book + '》';
  let s = (rand() < 0.2 ? pick(['參', '讀', '引', '看', '如', '今天', '豈', '(', '（', '']) : '') + book;
  s += rand() < 0.3 ? pick([' ', ',', '，', '、', '|', '｜', ' , ']) : '';
  s += digits() + colon() + digits();
  const tails = int(4);
  for (let i = 0; i < tails; i++) {
    s += space() + pick(SEPS) + space();
    s += rand() < 0.3 ? digits() + colon() + digits() : digits();
  }
  return s;
}

function bare() {
  return pick([
    () => digits() + colon() + digits(),
    () => '（' + digits() + ':' + digits() + '）',
    () => '(' + digits() + '：' + digits() + ')',
    () => '10:30',
    () => '10:30:15',
    () => '3.5:2',
    () => digits() + ':' + digits() + '.',
  ])();
}

function token() {
  const r = rand();
  if (r < 0.28) return pick(WORDS);
  if (r < 0.38) return pick(POLY_WORDS);
  if (r < 0.52) return reference();
  if (r < 0.6) return bare();
  if (r < 0.7) return pick(PUNCT);
  if (r < 0.8) return pick(SYMBOLS);
  if (r < 0.9) return pick(MARKUP);
  return pick(SPACES);
}

function line() {
  const r = rand();
  if (r < 0.08) {  // long lines for the sentence packing
    let s = '';
    const target = 120 + int(300);
    while (s.length < target) {
      s += rand() < 0.1 ? pick(['。', '！？', '；；', '。。', '，']) : '';
      s += pick(WORDS) + pick(['', '', '。', '！', '？', '；', '，']);
    }
    return (rand() < 0.2 ? pick(['。', '！', '；', '  ']) : '') + s;
  }
  if (r < 0.12) return pick(['| 甲 | 乙 |', '|---|---|', '| :-- | --: |', '||', '| |', ' |-| ', '|a|', '|:|:|']);
  const n = 1 + int(10);
  let s = rand() < 0.3 ? pick(MARKUP) : '';
  for (let i = 0; i < n; i++) s += (rand() < 0.4 ? pick(SPACES) : '') + token();
  return s;
}

const FIXED = [
  '', '###', '---', '===', '————', '- - -', '??????', '## 標題', '1. 第一步', '- 要點', '| 甲 | 乙 |', '|---|---|',
  '**粗體**文字', '用 `code` 寫', '【重點】', '【重點】孩子先說', '今天很好 😀 我們出發', 'The word αγάπη means love',
  '《約翰福音》3:16-18', '詩篇23:1、4', '羅馬書8:28，又見5:8', '參太5:3', '（3:16）', '他7:30到', '今天可3:2',
  '約翰福音3:16 後來 4:2', '詩23:1 又 5:3', '睡着了', '將就一下', '戴着手表', '即將就寢', '10:30', '標題─────',
  '─────標題', '約3:16、18，20 -4:2', '詩篇 23 : 1 - 3', '耶利米哀歌3:22-23', '約翰壹書4:8', '約壹4:8', '啓3:20',
  '看可3:2', '豈可3:2', '𠀀可3:2', '😀可3:2', '可3:2', '林前13:4-7', '哥林多前書13:4~7、13', '帖撒羅尼迦前書5:16至18',
  '約3:16' + '、1'.repeat(3000), '（1:2）'.repeat(500), '**粗**'.repeat(500), 'a'.repeat(161), '一'.repeat(100) + '。' + '二'.repeat(60) + '！', '。！' + '三'.repeat(200),
];

// ---------------------------------------------------------------------------

function build() {
  const lines = [...FIXED];
  for (let i = 0; i < 1600; i++) lines.push(line());
  const docs = [];
  for (let i = 0; i < 120; i++) {
    const n = 1 + int(8);
    const parts = [];
    for (let j = 0; j < n; j++) parts.push(rand() < 0.1 ? '' : line());
    docs.push(parts.join(rand() < 0.2 ? '\r\n' : '\n'));
  }
  return {
    note: 'Generated by ecma_reference.mjs; do not edit by hand.',
    lines: lines.map((s) => ({ in: s, clean: cleanLine(s), verse: expandVerseRefs(s), split: splitForSpeech(s) })),
    docs: docs.map((s) => ({ in: s, text: buildSpeechText(s), chunks: planChunks(s) })),
  };
}

export { cleanLine, stripRunes, fixPolyphones, expandVerseRefs, expandVerseTail, buildSpeechText, splitForSpeech,
  planChunks };

function main() {
  const target = fileURLToPath(new URL('./ecma_expected.json', import.meta.url));
  // One record per line keeps diffs of the fixture readable. Invisible white
  // space is written as escapes (some JSON readers drop a raw U+FEFF).
  const enc = (v) => JSON.stringify(v).replace(/[\u0085\u2028\u2029\ufeff]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  const data = build();
  const json = '{"note": ' + JSON.stringify(data.note)
    + ',\n"lines": [\n' + data.lines.map(enc).join(',\n')
    + '\n],\n"docs": [\n' + data.docs.map(enc).join(',\n') + '\n]}\n';
  if (process.argv.includes('--check')) {
    const current = readFileSync(target, 'utf8');
    if (current !== json) {
      console.error('ecma_expected.json is stale: run node tests/read_aloud/ecma_reference.mjs');
      process.exit(1);
    }
  } else {
    writeFileSync(target, json);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) main();

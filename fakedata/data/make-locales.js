#!/usr/bin/env node
// Builds the 50 locale documents (<code>.locale.bson) of the fake-data library from the word
// lists of the MIT-licensed npm package faker, pinned to 5.5.3, plus the few lists we wrote
// ourselves (see README.md). Run by hand from anywhere:
//
//   node fakedata/data/make-locales.js           writes the documents beside this script
//   node fakedata/data/make-locales.js --check   writes nothing; fails when a committed document
//                                                 differs from what the script would write
//
// Only the package's locale data modules are loaded (plain objects of lists); none of its
// generator code is run. The script installs the package into a temporary folder it deletes.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const SOURCE_PACKAGE = 'faker';
const SOURCE_VERSION = '5.5.3';

// The locale codes, in the order of the library's resource list.
const CODES = ('af_ZA ar az cz de de_AT de_CH el en en_AU en_AU_ocker en_BORK en_CA en_GB en_IE ' +
  'en_IND en_NG en_US en_ZA es es_MX fa fi fr fr_CA fr_CH ge hr id_ID it ja ko lv nb_NO ne nl ' +
  'nl_BE pl pt_BR pt_PT ro ru sk sv tr uk vi zh_CN zh_TW zu_ZA').split(' ');

// The document schema: category -> key -> shape. "list" is a list of texts; {object: [...]} a
// nested object whose members are lists of texts; "currency", "iban" and "mime" lists of objects.
const L = 'list';
const SCHEMA = {
  address: Object.fromEntries(('country street_root building_number secondary_address postcode ' +
    'state state_abbr city_name city street_name street_address default_country street_suffix ' +
    'street_title city_prefix city_suffix county country_code country_code_alpha_3 time_zone ' +
    'direction direction_abbr street street_prefix city_root common_street_suffix province ' +
    'streets region uk_country').split(' ').map((k) => [k, L])),
  name: Object.assign(Object.fromEntries(('first_name last_name prefix nobility_title_prefix ' +
    'name male_first_name male_last_name female_first_name female_last_name suffix gender ' +
    'first_name_women first_name_men male_prefix female_prefix ocker_first_name tussenvoegsel ' +
    'male_middle_name female_middle_name').split(' ').map((k) => [k, L])),
    { title: { object: ['descriptor', 'level', 'job'] } }),
  company: Object.fromEntries(('suffix legal_form name prefix adjective descriptor noun bs_verb ' +
    'bs_adjective bs_noun adjetive').split(' ').map((k) => [k, L])),
  internet: { free_email: L, domain_suffix: L, example_email: L },
  phone_number: { formats: L, area_code: L, exchange_code: L },
  cell_phone: { formats: L, common_cell_prefix: L },
  lorem: { words: L, supplemental: L },
  commerce: { color: L, department: L, product_description: L,
    product_name: { object: ['adjective', 'material', 'product'] } },
  date: { month: { object: ['wide', 'abbr', 'wide_context', 'abbr_context'] },
    weekday: { object: ['wide', 'abbr', 'wide_context', 'abbr_context'] } },
  finance: { account_type: L, transaction_type: L, currency: 'currency',
    credit_card: { object: ['visa', 'mastercard', 'discover', 'american_express', 'diners_club',
      'jcb', 'switch', 'solo', 'maestro', 'laser', 'instapayment'] },
    iban_formats: 'iban' },
  hacker: { abbreviation: L, adjective: L, noun: L, verb: L, ingverb: L, phrase: L },
  team: { creature: L, name: L, suffix: L },
  business: { credit_card_numbers: L, credit_card_expiry_dates: L, credit_card_types: L },
  app: { name: L, version: L, author: L },
  database: { collation: L, column: L, engine: L, type: L },
  system: { directoryPaths: L, mimeTypes: 'mime' },
  vehicle: { manufacturer: L, model: L, type: L, fuel: L },
  music: { genre: L },
  rant: { review: L },
  credit_card: { visa: L, mastercard: L, discover: L, american_express: L, maestro: L },
};

// What the data sets read. "pick": one element used as it stands. "format": one element whose
// #{...} tokens are expanded and whose #, ? and * placeholders are replaced. "card": credit-card
// patterns. "gendered": read only where the locale itself has it. The lists of objects
// (currencies, IBAN formats, media types) have checks of their own.
const READS = {
  pick: ['name.first_name', 'name.last_name', 'name.male_first_name', 'name.female_first_name',
    'name.prefix', 'name.suffix', 'name.title.descriptor', 'name.title.level', 'name.title.job',
    'phone_number.formats', 'internet.free_email', 'internet.example_email',
    'internet.domain_suffix', 'address.city_prefix', 'address.city_suffix',
    'address.street_suffix', 'address.county', 'address.country', 'address.country_code',
    'address.country_code_alpha_3', 'address.state', 'address.state_abbr', 'address.direction',
    'address.direction_abbr', 'address.time_zone', 'company.suffix', 'company.adjective',
    'company.descriptor', 'company.noun', 'company.bs_adjective', 'company.bs_verb',
    'company.bs_noun', 'commerce.department', 'commerce.product_name.product',
    'commerce.product_name.adjective', 'commerce.product_name.material',
    'commerce.product_description', 'commerce.color', 'date.month.wide', 'date.month.abbr',
    'date.weekday.wide', 'date.weekday.abbr', 'lorem.words', 'hacker.abbreviation',
    'hacker.adjective', 'hacker.noun', 'hacker.verb', 'hacker.ingverb', 'hacker.phrase',
    'music.genre', 'database.column', 'database.type', 'database.collation', 'database.engine',
    'vehicle.manufacturer', 'vehicle.model', 'vehicle.type', 'vehicle.fuel', 'rant.review',
    'system.directoryPaths', 'finance.account_type', 'finance.transaction_type'],
  gendered: ['name.male_last_name', 'name.female_last_name', 'name.male_prefix',
    'name.female_prefix', 'date.month.wide_context', 'date.month.abbr_context',
    'date.weekday.wide_context', 'date.weekday.abbr_context'],
  format: ['address.postcode', 'address.city', 'address.street_address',
    'address.secondary_address', 'address.street_name', 'address.building_number'],
  card: ['finance.credit_card.visa', 'finance.credit_card.mastercard',
    'finance.credit_card.discover', 'finance.credit_card.american_express',
    'finance.credit_card.diners_club', 'finance.credit_card.jcb', 'finance.credit_card.switch',
    'finance.credit_card.solo', 'finance.credit_card.maestro', 'finance.credit_card.laser',
    'finance.credit_card.instapayment'],
};

const ours = require('./our-lists.js');

// ---------------------------------------------------------------------------------------------
// Source

function installSource() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'locale-source-'));
  execFileSync('npm', ['install', `${SOURCE_PACKAGE}@${SOURCE_VERSION}`, '--prefix', dir,
    '--no-audit', '--no-fund', '--no-save', '--silent', '--ignore-scripts'], { stdio: 'inherit' });
  const pkg = path.join(dir, 'node_modules', SOURCE_PACKAGE);
  const version = JSON.parse(fs.readFileSync(path.join(pkg, 'package.json'), 'utf8')).version;
  if (version !== SOURCE_VERSION) fail(`installed ${SOURCE_PACKAGE} ${version}, wanted ${SOURCE_VERSION}`);
  return { dir, locales: path.join(pkg, 'lib', 'locales') };
}

function loadLocale(localesDir, code) {
  const file = path.join(localesDir, code, 'index.js');
  if (!fs.existsSync(file)) fail(`the source has no locale ${code}`);
  // A fresh copy each time, so that nothing one conversion does can leak into the next.
  return JSON.parse(JSON.stringify(require(file)));
}

// ---------------------------------------------------------------------------------------------
// Conversion to the document schema

const notes = new Set();
let problems = [];

function fail(message) {
  console.error(`make-locales: ${message}`);
  process.exit(1);
}

function textList(value, where) {
  if (!Array.isArray(value)) { problems.push(`${where}: not a list`); return []; }
  return value.map((item, i) => {
    if (typeof item === 'string') return item;
    if (item === null) return '';
    if (typeof item === 'number' && Number.isInteger(item)) {
      notes.add(`${where.replace(/^[^:]*: /, '')}: numbers written as decimal text`);
      return String(item);
    }
    problems.push(`${where}[${i}]: not a text`);
    return '';
  });
}

function currencyList(value, where) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) {
    problems.push(`${where}: not an object of currencies`); return [];
  }
  return Object.entries(value).map(([name, c]) => ({
    name, code: String(c.code), symbol: String(c.symbol === undefined ? '' : c.symbol),
  }));
}

function mimeList(value, where) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) {
    problems.push(`${where}: not an object of media types`); return [];
  }
  return Object.entries(value).map(([mime, m]) => {
    const o = { mime, source: String(m.source === undefined ? '' : m.source) };
    if (typeof m.compressible === 'boolean') o.compressible = m.compressible;
    if (m.extensions !== undefined) o.extensions = textList(m.extensions, `${where}.${mime}.extensions`);
    return o;
  });
}

function convert(code, source) {
  const doc = { title: String(source.title || code) };
  if (typeof source.separator === 'string') doc.separator = source.separator;
  for (const [category, value] of Object.entries(source)) {
    if (category === 'title' || category === 'separator') continue;
    const schema = SCHEMA[category];
    if (!schema) { notes.add(`category ${category}: not part of the documents, left out`); continue; }
    const out = {};
    for (const [key, v] of Object.entries(value)) {
      const shape = schema[key];
      const where = `${code}: ${category}.${key}`;
      if (!shape) { notes.add(`${category}.${key}: not part of the documents, left out`); continue; }
      if (shape === L) out[key] = textList(v, where);
      else if (shape === 'currency') out[key] = currencyList(v, where);
      else if (shape === 'mime') out[key] = mimeList(v, where);
      else if (shape === 'iban') problems.push(`${where}: the source has IBAN formats; decide how to merge`);
      else {
        const o = {};
        for (const [member, list] of Object.entries(v)) {
          if (!shape.object.includes(member)) { notes.add(`${category}.${key}.${member}: left out`); continue; }
          o[member] = textList(list, `${where}.${member}`);
        }
        out[key] = o;
      }
    }
    doc[category] = out;
  }
  for (const mend of ours.mends.filter((m) => m.code === code)) {
    mend.apply(doc);
    notes.add(`${code}: ${mend.why}`);
  }
  // Our own lists fill keys the data sets read that the source lacks.
  for (const [dotted, list] of Object.entries(ours.byLocale[code] || {})) {
    const [category, key] = dotted.split('.');
    if (doc[category] && doc[category][key] !== undefined) fail(`${code}: ${dotted} exists in the source; drop our own list`);
    doc[category] = doc[category] || {};
    doc[category][key] = JSON.parse(JSON.stringify(list));
  }
  return doc;
}

// ---------------------------------------------------------------------------------------------
// BSON: only text (0x02), document (0x03), array (0x04), boolean (0x08) and int32 (0x10).

function cstring(name) {
  const b = Buffer.from(name, 'utf8');
  if (b.includes(0)) fail(`a member name holds a NUL: ${JSON.stringify(name)}`);
  return Buffer.concat([b, Buffer.from([0])]);
}

function element(name, value) {
  if (typeof value === 'string') {
    const b = Buffer.from(value, 'utf8');
    if (b.includes(0)) fail(`a text holds a NUL: ${JSON.stringify(value)}`);
    const len = Buffer.alloc(4); len.writeInt32LE(b.length + 1);
    return Buffer.concat([Buffer.from([0x02]), cstring(name), len, b, Buffer.from([0])]);
  }
  if (typeof value === 'boolean') return Buffer.concat([Buffer.from([0x08]), cstring(name), Buffer.from([value ? 1 : 0])]);
  if (typeof value === 'number') {
    if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647) fail(`not an int32: ${value}`);
    const b = Buffer.alloc(4); b.writeInt32LE(value);
    return Buffer.concat([Buffer.from([0x10]), cstring(name), b]);
  }
  if (Array.isArray(value)) {
    const asObject = {}; value.forEach((v, i) => { asObject[String(i)] = v; });
    return Buffer.concat([Buffer.from([0x04]), cstring(name), documentBytes(asObject, value.map((_, i) => String(i)))]);
  }
  if (value && typeof value === 'object') return Buffer.concat([Buffer.from([0x03]), cstring(name), documentBytes(value)]);
  fail(`cannot write ${typeof value} for ${name}`);
}

// Members in insertion order; arrays pass their index names because JS would sort integer keys.
function documentBytes(object, order) {
  const names = order || Object.keys(object);
  const body = Buffer.concat(names.map((n) => element(n, object[n])));
  const len = Buffer.alloc(4); len.writeInt32LE(body.length + 5);
  return Buffer.concat([len, body, Buffer.from([0])]);
}

// ---------------------------------------------------------------------------------------------
// Checks

function lookup(doc, dotted) {
  let v = doc;
  for (const part of dotted.split('.')) {
    if (!v || typeof v !== 'object' || Array.isArray(v) || !(part in v)) return undefined;
    v = v[part];
  }
  return v;
}

// A value of the locale, else of "en", as the library's lookup answers it.
function effective(docs, code, dotted) {
  const v = lookup(docs[code], dotted);
  return v !== undefined ? v : lookup(docs.en, dotted);
}

const TOKEN = /#\{(.*?)\}/g;

function tokensOf(text) {
  return [...text.matchAll(TOKEN)].map((m) => m[1]);
}

function tokenTarget(category, token) {
  const parts = token.toLowerCase().split('.');
  return parts.length === 1 ? `${category}.${parts[0]}` : `${parts[0]}.${parts[1]}`;
}

function checkTokens(docs, code) {
  // Every list of the locale or of "en" that is not a card pattern list may hold tokens; follow
  // each from every list, resolving in this locale first, and look for a way back (a cycle).
  const lists = new Set();
  for (const doc of [docs[code], docs.en]) {
    for (const [category, keys] of Object.entries(doc)) {
      if (typeof keys !== 'object') continue;
      for (const [key, v] of Object.entries(keys)) {
        if (Array.isArray(v) && v.every((x) => typeof x === 'string')) lists.add(`${category}.${key}`);
      }
    }
  }
  const card = (p) => p.startsWith('finance.credit_card') || p.startsWith('credit_card.');
  const state = new Map(); // path -> 1 visiting, 2 done
  const visit = (p, trail) => {
    if (state.get(p) === 2) return;
    if (state.get(p) === 1) { problems.push(`${code}: tokens form a cycle: ${[...trail, p].join(' -> ')}`); return; }
    state.set(p, 1);
    const list = effective(docs, code, p);
    for (const text of list) {
      for (const token of tokensOf(text)) {
        const target = tokenTarget(p.split('.')[0], token);
        const found = effective(docs, code, target);
        if (!Array.isArray(found) || !found.every((x) => typeof x === 'string')) {
          problems.push(`${code}: ${p}: the token #{${token}} names no list`);
        } else {
          visit(target, [...trail, p]);
        }
      }
    }
    state.set(p, 2);
  };
  for (const p of lists) if (!card(p)) visit(p, []);
}

function checkReads(docs, code) {
  const doc = docs[code];
  for (const p of READS.pick) {
    const v = effective(docs, code, p);
    if (!Array.isArray(v)) { problems.push(`${code}: ${p}: no list to pick from`); continue; }
    for (const text of v) if (tokensOf(text).length) problems.push(`${code}: ${p}: a picked value holds a token: ${text}`);
  }
  for (const p of READS.gendered) {
    const v = lookup(doc, p);
    if (v !== undefined && !Array.isArray(v)) problems.push(`${code}: ${p}: not a list`);
    if (Array.isArray(v)) for (const text of v) if (tokensOf(text).length) problems.push(`${code}: ${p}: a picked value holds a token`);
  }
  for (const p of READS.format) {
    if (!Array.isArray(effective(docs, code, p))) problems.push(`${code}: ${p}: no formats`);
  }
  const free = lookup(doc, 'internet.free_email');
  if (free !== undefined && (!Array.isArray(free) || free.length === 0)) problems.push(`${code}: internet.free_email is empty`);
  // The direction data sets index 0..3 (cardinal) and 4..7 (ordinal).
  for (const p of ['address.direction', 'address.direction_abbr']) {
    const v = effective(docs, code, p);
    if (!Array.isArray(v) || v.length < 8 || v.slice(0, 8).some((x) => !x)) problems.push(`${code}: ${p}: needs eight entries`);
  }
  const cards = [...READS.card.map((p) => [p, effective(docs, code, p)]),
    ...Object.entries(lookup(doc, 'credit_card') || {}).map(([k, v]) => [`credit_card.${k}`, v])];
  for (const [p, v] of cards) {
    if (!Array.isArray(v) || v.length === 0) { problems.push(`${code}: ${p}: no card patterns`); continue; }
    for (const pattern of v) {
      const why = cardPatternProblem(pattern);
      if (why) problems.push(`${code}: ${p}: ${JSON.stringify(pattern)}: ${why}`);
    }
  }
  const ibans = effective(docs, code, 'finance.iban_formats');
  if (!Array.isArray(ibans) || ibans.length === 0) problems.push(`${code}: finance.iban_formats: none`);
  else {
    const seen = new Set();
    for (const f of ibans) {
      const why = ibanFormatProblem(f);
      if (why) problems.push(`${code}: iban format ${JSON.stringify(f.country)}: ${why}`);
      if (seen.has(f.country)) problems.push(`${code}: iban format ${f.country} twice`);
      seen.add(f.country);
    }
  }
  const currencies = effective(docs, code, 'finance.currency');
  if (!Array.isArray(currencies) || currencies.length === 0) problems.push(`${code}: finance.currency: none`);
  else for (const c of currencies) {
    if (![c.name, c.code, c.symbol].every((x) => typeof x === 'string') || !c.code) problems.push(`${code}: currency ${JSON.stringify(c)}`);
  }
  const mimes = lookup(doc, 'system.mimeTypes');
  if (mimes !== undefined) {
    const seen = new Set();
    for (const m of mimes) {
      if (typeof m.mime !== 'string' || !m.mime.includes('/')) problems.push(`${code}: bad media type ${JSON.stringify(m)}`);
      if (seen.has(m.mime)) problems.push(`${code}: media type ${m.mime} twice`);
      seen.add(m.mime);
    }
  }
}

// A card pattern: digits, "#", "-" and blanks, "X{n}" and "X{n,m}" repeats, "[a-b]" digit
// ranges, and one final "L" for the check digit.
function cardPatternProblem(pattern) {
  let minDigits = 0;
  let s = pattern;
  if (!s.endsWith('L') || s.indexOf('L') !== s.length - 1) return 'the check digit L must come last, once';
  s = s.slice(0, -1); minDigits++;
  for (let i = 0; i < s.length;) {
    const rest = s.slice(i);
    let m;
    if ((m = /^(.)\{(\d+),(\d+)\}/.exec(rest))) {
      if (!/[0-9#]/.test(m[1])) return `repeat of ${m[1]}`;
      const a = Number(m[2]); const b = Number(m[3]);
      minDigits += Math.min(a, b); i += m[0].length;
    } else if ((m = /^(.)\{(\d+)\}/.exec(rest))) {
      if (!/[0-9#]/.test(m[1])) return `repeat of ${m[1]}`;
      minDigits += Number(m[2]); i += m[0].length;
    } else if ((m = /^\[(\d+)-(\d+)\]/.exec(rest))) {
      const a = Number(m[1]); const b = Number(m[2]);
      if (a > 9 || b > 9) return `range [${m[1]}-${m[2]}] is more than one digit`;
      minDigits++; i += m[0].length;
    } else if (/[0-9#]/.test(rest[0])) {
      minDigits++; i++;
    } else if (rest[0] === '-' || rest[0] === ' ') i++;
    else return `unexpected ${JSON.stringify(rest[0])}`;
  }
  if (minDigits < 2) return 'no digits before the check digit';
  return null;
}

function ibanFormatProblem(f) {
  if (typeof f.country !== 'string' || !/^[A-Z]{2}$/.test(f.country)) return 'country is not two capitals';
  if (!Number.isInteger(f.total) || f.total < 5 || f.total > 34) return 'total out of range';
  if (!Array.isArray(f.bban) || f.bban.length === 0) return 'no bban items';
  let sum = 0;
  for (const item of f.bban) {
    if (!['a', 'c', 'n'].includes(item.type)) return `bban type ${item.type}`;
    if (!Number.isInteger(item.count) || item.count < 1) return `bban count ${item.count}`;
    sum += item.count;
  }
  if (sum + 4 !== f.total) return `bban counts add up to ${sum}, total says ${f.total - 4}`;
  if (typeof f.format !== 'string' || f.format.replace(/ /g, '').length !== f.total ||
      !f.format.startsWith(`${f.country}kk`)) return `format ${f.format}`;
  return null;
}

// The documents hold only texts, objects, lists, int32 and booleans; nothing empty at the top.
function checkKinds(value, where) {
  if (typeof value === 'string' || typeof value === 'boolean') return;
  if (typeof value === 'number') { if (!Number.isInteger(value)) problems.push(`${where}: not an int32`); return; }
  if (Array.isArray(value)) { value.forEach((v, i) => checkKinds(v, `${where}[${i}]`)); return; }
  if (value && typeof value === 'object') { for (const [k, v] of Object.entries(value)) checkKinds(v, `${where}.${k}`); return; }
  problems.push(`${where}: unsupported kind ${typeof value}`);
}

// ---------------------------------------------------------------------------------------------

function runChecks(docs) {
  for (const code of Object.keys(docs)) {
    checkKinds(docs[code], code);
    checkTokens(docs, code);
    checkReads(docs, code);
  }
  for (const c of Object.keys(docs.en)) if (c !== 'title' && c !== 'separator' && !SCHEMA[c]) problems.push(`en: ${c}`);
  for (const c of Object.keys(SCHEMA)) if (c !== 'credit_card' && !docs.en[c]) problems.push(`en lacks the category ${c}`);
}

// Each check must bite: a copy of the documents with one fault planted must be reported with
// the expected problem. Runs on every build, so a check that silently stopped working shows.
const PLANTED_FAULTS = [
  ['a token cycle', 'tokens form a cycle', (d) => { d.en.address.street_name = ['#{street_address}']; }],
  ['a token naming no list', 'names no list', (d) => { d.en.address.city = ['#{no_such_list}']; }],
  ['a token in a picked list', 'a picked value holds a token', (d) => { d.de.name.prefix = ['#{suffix}']; }],
  ['an empty free_email', 'free_email is empty', (d) => { d.de.internet.free_email = []; }],
  ['a short direction list', 'needs eight entries', (d) => { d.en.address.direction.pop(); }],
  ['a card pattern with L inside', 'check digit L', (d) => { d.en.finance.credit_card.visa = ['4###L-####']; }],
  ['a card pattern with a letter', 'unexpected', (d) => { d.en.finance.credit_card.jcb = ['35x#-####L']; }],
  ['an IBAN total that does not add up', 'add up', (d) => { d.en.finance.iban_formats[0].total++; }],
  ['an IBAN type outside a, c, n', 'bban type', (d) => { d.en.finance.iban_formats[1].bban[0].type = 'x'; }],
  ['a repeated MIME type', 'twice', (d) => { d.en.system.mimeTypes.push({ ...d.en.system.mimeTypes[3] }); }],
  ['a missing list in en', 'no list to pick from', (d) => { delete d.en.rant.review; }],
  ['a fractional number', 'not an int32', (d) => { d.en.finance.iban_formats[2].bban[0].count = 1.5; }],
];

function checkTheChecks(docs) {
  for (const [what, expected, plant] of PLANTED_FAULTS) {
    const copy = JSON.parse(JSON.stringify(docs));
    plant(copy);
    const saved = problems;
    problems = [];
    runChecks(copy);
    const found = problems;
    problems = saved;
    if (!found.some((p) => p.includes(expected))) problems.push(`the checks miss ${what}`);
  }
}

function build(localesDir, withPlantedFaults) {
  const docs = {};
  for (const code of CODES) docs[code] = convert(code, loadLocale(localesDir, code));
  runChecks(docs);
  if (withPlantedFaults) checkTheChecks(docs);
  const bytes = {};
  for (const code of CODES) bytes[code] = documentBytes(docs[code]);
  return bytes;
}

function main() {
  const check = process.argv.includes('--check');
  const outDir = __dirname;
  const source = installSource();
  let first; let second;
  try {
    first = build(source.locales, true);
    second = build(source.locales, false);
  } finally {
    fs.rmSync(source.dir, { recursive: true, force: true });
  }
  for (const n of [...notes].sort()) console.log(`note: ${n}`);
  if (problems.length) {
    for (const p of [...new Set(problems)]) console.error(`problem: ${p}`);
    fail(`${new Set(problems).size} problems; nothing written`);
  }
  for (const code of CODES) {
    if (!first[code].equals(second[code])) fail(`${code}: two builds differ`);
  }
  let differing = 0;
  for (const code of CODES) {
    const file = path.join(outDir, `${code}.locale.bson`);
    const same = fs.existsSync(file) && fs.readFileSync(file).equals(first[code]);
    if (!same) differing++;
    if (!check && !same) fs.writeFileSync(file, first[code]);
  }
  if (check) {
    if (differing) fail(`${differing} committed documents differ from a fresh build`);
    console.log(`all ${CODES.length} documents match a fresh build`);
  } else {
    console.log(`${CODES.length} documents checked; ${differing} written, ${CODES.length - differing} unchanged`);
  }
}

main();

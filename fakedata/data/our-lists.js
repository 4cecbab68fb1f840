// Lists written for this project (not taken from the source package): keys that the data sets
// read from "en" but that the source lacks. See README.md.
'use strict';

// Product reviews; "$product" stands for the product's name.
const reviews = [
  'I bought this $product last spring and it still works like the day it arrived.',
  'The $product does exactly what the box says, nothing more and nothing less.',
  'My neighbour recommended the $product and I have not regretted it for a moment.',
  'After two weeks the $product stopped working, and support never answered my mail.',
  'Good value for money. The $product is lighter than I expected and easy to carry.',
  'The instructions for the $product were confusing, but once set up it runs fine.',
  'I returned the $product because the colour looked nothing like the pictures.',
  'Five stars. The $product replaced three other gadgets in my kitchen.',
  'The $product is solid, but the price went up the week after I bought it.',
  'We use the $product every day at the office and nobody has complained yet.',
  'It arrived late and the box was damaged, yet the $product inside was perfect.',
  'Honestly, the $product is overrated; the cheaper model does the same job.',
  'My kids love the $product, which means I had to buy a second one.',
  'The $product makes a strange noise when it starts, otherwise no complaints.',
  'I have owned many of these, and this $product is the best one so far.',
];

// IBAN layouts of the national registries: country, total length, the BBAN parts ("n" digits,
// "a" capital letters, "c" either) and a layout text in groups of four ("kk" = check digits).
// Each part is [type, count, letter used in the layout].
const ibanLayouts = [
  ['AD', [['n', 4, 'b'], ['n', 4, 's'], ['c', 12, 'c']]],
  ['AE', [['n', 3, 'b'], ['n', 16, 'c']]],
  ['AL', [['n', 8, 'b'], ['c', 16, 'c']]],
  ['AT', [['n', 5, 'b'], ['n', 11, 'c']]],
  ['AZ', [['a', 4, 'b'], ['c', 20, 'c']]],
  ['BA', [['n', 3, 'b'], ['n', 3, 's'], ['n', 8, 'c'], ['n', 2, 'x']]],
  ['BE', [['n', 3, 'b'], ['n', 7, 'c'], ['n', 2, 'x']]],
  ['BG', [['a', 4, 'b'], ['n', 4, 's'], ['n', 2, 't'], ['c', 8, 'c']]],
  ['BH', [['a', 4, 'b'], ['c', 14, 'c']]],
  ['BR', [['n', 8, 'b'], ['n', 5, 's'], ['n', 10, 'c'], ['a', 1, 't'], ['c', 1, 'n']]],
  ['CH', [['n', 5, 'b'], ['c', 12, 'c']]],
  ['CR', [['n', 4, 'b'], ['n', 14, 'c']]],
  ['CY', [['n', 3, 'b'], ['n', 5, 's'], ['c', 16, 'c']]],
  ['CZ', [['n', 4, 'b'], ['n', 6, 's'], ['n', 10, 'c']]],
  ['DE', [['n', 8, 'b'], ['n', 10, 'c']]],
  ['DK', [['n', 4, 'b'], ['n', 10, 'c']]],
  ['DO', [['c', 4, 'b'], ['n', 20, 'c']]],
  ['EE', [['n', 2, 'b'], ['n', 2, 's'], ['n', 11, 'c'], ['n', 1, 'x']]],
  ['ES', [['n', 4, 'b'], ['n', 4, 's'], ['n', 1, 'x'], ['n', 1, 'y'], ['n', 10, 'c']]],
  ['FI', [['n', 6, 'b'], ['n', 8, 'c']]],
  ['FO', [['n', 4, 'b'], ['n', 9, 'c'], ['n', 1, 'x']]],
  ['FR', [['n', 5, 'b'], ['n', 5, 's'], ['c', 11, 'c'], ['n', 2, 'x']]],
  ['GB', [['a', 4, 'b'], ['n', 6, 's'], ['n', 8, 'c']]],
  ['GE', [['a', 2, 'b'], ['n', 16, 'c']]],
  ['GI', [['a', 4, 'b'], ['c', 15, 'c']]],
  ['GL', [['n', 4, 'b'], ['n', 9, 'c'], ['n', 1, 'x']]],
  ['GR', [['n', 3, 'b'], ['n', 4, 's'], ['c', 16, 'c']]],
  ['GT', [['c', 4, 'b'], ['c', 20, 'c']]],
  ['HR', [['n', 7, 'b'], ['n', 10, 'c']]],
  ['HU', [['n', 3, 'b'], ['n', 4, 's'], ['n', 1, 'x'], ['n', 15, 'c'], ['n', 1, 'y']]],
  ['IE', [['a', 4, 'b'], ['n', 6, 's'], ['n', 8, 'c']]],
  ['IL', [['n', 3, 'b'], ['n', 3, 's'], ['n', 13, 'c']]],
  ['IS', [['n', 4, 'b'], ['n', 2, 's'], ['n', 6, 'c'], ['n', 10, 'i']]],
  ['IT', [['a', 1, 'x'], ['n', 5, 'b'], ['n', 5, 's'], ['c', 12, 'c']]],
  ['JO', [['a', 4, 'b'], ['n', 4, 's'], ['c', 18, 'c']]],
  ['KW', [['a', 4, 'b'], ['c', 22, 'c']]],
  ['KZ', [['n', 3, 'b'], ['c', 13, 'c']]],
  ['LB', [['n', 4, 'b'], ['c', 20, 'c']]],
  ['LI', [['n', 5, 'b'], ['c', 12, 'c']]],
  ['LT', [['n', 5, 'b'], ['n', 11, 'c']]],
  ['LU', [['n', 3, 'b'], ['c', 13, 'c']]],
  ['LV', [['a', 4, 'b'], ['c', 13, 'c']]],
  ['MC', [['n', 5, 'b'], ['n', 5, 's'], ['c', 11, 'c'], ['n', 2, 'x']]],
  ['MD', [['c', 2, 'b'], ['c', 18, 'c']]],
  ['ME', [['n', 3, 'b'], ['n', 13, 'c'], ['n', 2, 'x']]],
  ['MK', [['n', 3, 'b'], ['c', 10, 'c'], ['n', 2, 'x']]],
  ['MR', [['n', 5, 'b'], ['n', 5, 's'], ['n', 11, 'c'], ['n', 2, 'x']]],
  ['MT', [['a', 4, 'b'], ['n', 5, 's'], ['c', 18, 'c']]],
  ['MU', [['a', 4, 'b'], ['n', 2, 'd'], ['n', 2, 's'], ['n', 12, 'c'], ['n', 3, 'x'], ['a', 3, 'm']]],
  ['NL', [['a', 4, 'b'], ['n', 10, 'c']]],
  ['NO', [['n', 4, 'b'], ['n', 6, 'c'], ['n', 1, 'x']]],
  ['PK', [['a', 4, 'b'], ['c', 16, 'c']]],
  ['PL', [['n', 8, 'b'], ['n', 16, 'c']]],
  ['PS', [['a', 4, 'b'], ['c', 21, 'c']]],
  ['PT', [['n', 4, 'b'], ['n', 4, 's'], ['n', 11, 'c'], ['n', 2, 'x']]],
  ['QA', [['a', 4, 'b'], ['c', 21, 'c']]],
  ['RO', [['a', 4, 'b'], ['c', 16, 'c']]],
  ['RS', [['n', 3, 'b'], ['n', 13, 'c'], ['n', 2, 'x']]],
  ['SA', [['n', 2, 'b'], ['c', 18, 'c']]],
  ['SE', [['n', 3, 'b'], ['n', 16, 'c'], ['n', 1, 'x']]],
  ['SI', [['n', 5, 'b'], ['n', 8, 'c'], ['n', 2, 'x']]],
  ['SK', [['n', 4, 'b'], ['n', 6, 's'], ['n', 10, 'c']]],
  ['SM', [['a', 1, 'x'], ['n', 5, 'b'], ['n', 5, 's'], ['c', 12, 'c']]],
  ['TN', [['n', 2, 'b'], ['n', 3, 's'], ['n', 13, 'c'], ['n', 2, 'x']]],
  ['TR', [['n', 5, 'b'], ['n', 1, 'x'], ['c', 16, 'c']]],
  ['UA', [['n', 6, 'b'], ['c', 19, 'c']]],
  ['VG', [['a', 4, 'b'], ['n', 16, 'c']]],
  ['XK', [['n', 4, 'b'], ['n', 10, 'c'], ['n', 2, 'x']]],
];

function ibanFormat([country, parts]) {
  const layout = country + 'kk' + parts.map(([, count, letter]) => letter.repeat(count)).join('');
  return {
    country,
    total: layout.length,
    bban: parts.map(([type, count]) => ({ type, count })),
    format: layout.match(/.{1,4}/g).join(' '),
  };
}

// Mends of source values that the checks reject; each says what was wrong.
const mends = [
  { code: 'ar', why: 'name.last_name: empty (null) entries removed',
    apply: (d) => { d.name.last_name = d.name.last_name.filter((x) => x !== ''); } },
  { code: 'cz', why: 'company.name: the token #{Name.man_last_name} names no list; now #{Name.male_last_name}',
    apply: (d) => { d.company.name = d.company.name.map((x) => x.split('#{Name.man_last_name}').join('#{Name.male_last_name}')); } },
  { code: 'sk', why: 'company.name: the token #{Name.man_last_name} names no list; now #{Name.male_last_name}',
    apply: (d) => { d.company.name = d.company.name.map((x) => x.split('#{Name.man_last_name}').join('#{Name.male_last_name}')); } },
  { code: 'nb_NO', why: 'name.name: the tokens #{feminine_name} and #{masculine_name} name no list; now #{female_first_name} and #{male_first_name}',
    apply: (d) => { d.name.name = d.name.name.map((x) => x.split('#{feminine_name}').join('#{female_first_name}').split('#{masculine_name}').join('#{male_first_name}')); } },
  { code: 'pt_PT', why: 'name.prefix: held the tokens #{male_prefix} and #{female_prefix}, but prefixes are picked as they stand; now the male and then the female prefixes',
    apply: (d) => { d.name.prefix = [...d.name.male_prefix, ...d.name.female_prefix]; } },
  { code: 'el', why: 'credit_card: the patterns were wrapped in slashes ("/4###L/"); the slashes are removed',
    apply: (d) => { for (const k of Object.keys(d.credit_card)) d.credit_card[k] = d.credit_card[k].map((x) => x.replace(/^\/(.*)\/$/, '$1')); } },
];

module.exports = {
  mends,
  byLocale: {
    // The Arabic street formats use #{street_prefix}, which the source does not have.
    ar: {
      'address.street_prefix': ['شارع', 'طريق', 'جادة', 'زقاق', 'ممر'],
    },
    en: {
      'rant.review': reviews,
      'finance.iban_formats': ibanLayouts.map(ibanFormat),
    },
  },
};

// Reads the test server's fixture queries and an RPC with typed parameters through tedious, an
// independent TDS client, and compares every value with what our client read (expect.json).
// Usage: node tedious_check.js PORT CA_FILE EXPECT_FILE; the password is in VINTRELL_TDS_PASSWORD.
'use strict';
const fs = require('fs');
const path = require('path');
const { Connection, Request, TYPES } = require(path.join(__dirname, '..', '..', '..', 'peers', 'node_modules', 'tedious'));

const [port, caFile, expectFile] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectFile, 'utf8'));
const failures = [];

function hex(buffer) { return buffer.toString('hex').toUpperCase(); }

function same(ours, value, type) {
  if (value === null || value === undefined) return ours === 'NULL';
  if (ours === 'NULL') return false;
  if (Buffer.isBuffer(value)) return hex(value) === ours;
  if (value instanceof Date) {
    const iso = value.toISOString();
    if (type === 'Date') return iso.slice(0, 10) === ours;
    if (type === 'Time') return iso.slice(11, 23) === ours.slice(0, 12);
    if (type === 'DateTimeOffset') return Date.parse(ours.slice(0, 23) + ours.slice(-6)) === value.getTime();
    return iso.slice(0, 23) === ours.slice(0, 23);
  }
  if (typeof value === 'number') {
    const tolerance = type === 'Real' ? 1e-6 : 1e-12;
    return Math.abs(Number(ours) - value) <= tolerance * Math.max(1, Math.abs(value));
  }
  return String(value) === ours;
}

function run(connection, request) {
  return new Promise((resolve) => {
    const sets = [];
    let error = null;
    request.on('columnMetadata', () => sets.push([]));
    request.on('row', (columns) => sets[sets.length - 1].push(columns));
    request.callback = (err) => { error = err || null; resolve({ sets, error }); };
    connection.execSql(request);
  });
}

function compareSets(label, ours, theirs) {
  if (ours.length !== theirs.length) {
    failures.push(`${label}: ${ours.length} result sets from us, ${theirs.length} from tedious`);
    return;
  }
  ours.forEach((rows, s) => {
    if (rows.length !== theirs[s].length) {
      failures.push(`${label} set ${s}: ${rows.length} rows from us, ${theirs[s].length} from tedious`);
      return;
    }
    rows.forEach((row, r) => row.forEach((text, c) => {
      const col = theirs[s][r][c];
      if (!same(text, col.value, col.metadata.type.name)) {
        failures.push(`${label} set ${s} row ${r} column ${col.metadata.colName} (${col.metadata.type.name}): ours ${JSON.stringify(text).slice(0, 80)}, tedious ${JSON.stringify(col.value).slice(0, 80)}`);
      }
    }));
  });
}

const rpcParameters = [
  ['bit', TYPES.Bit, true], ['tiny', TYPES.TinyInt, 200], ['small', TYPES.SmallInt, -3],
  ['int', TYPES.Int, -2147483648], ['big', TYPES.BigInt, '4611686018427387904'], ['real', TYPES.Real, 1.25],
  ['float', TYPES.Float, 2.5e-300], ['dec', TYPES.Decimal, -12345.678, { precision: 38, scale: 3 }],
  ['money', TYPES.Money, -12.5], ['name', TYPES.NVarChar, "O'Brien; DROP TABLE x --", { length: 50 }],
  ['long', TYPES.NVarChar, 'z'.repeat(5000), { length: Infinity }], ['bin', TYPES.VarBinary, Buffer.from([0, 1, 255]), { length: 10 }],
  ['guid', TYPES.UniqueIdentifier, '6F9619FF-8B86-D011-B42D-00C04FC964FF'],
  ['date', TYPES.Date, new Date(Date.UTC(2021, 6, 15))], ['time', TYPES.Time, new Date(Date.UTC(1970, 0, 1, 3, 25, 45, 678)), { scale: 7 }],
  ['dt', TYPES.DateTime, new Date(Date.UTC(2024, 1, 29, 13, 45, 30, 997))],
  ['dt2', TYPES.DateTime2, new Date(Date.UTC(2022, 11, 31, 23, 59, 59, 123)), { scale: 7 }],
  ['dto', TYPES.DateTimeOffset, new Date(Date.UTC(2024, 4, 6, 12, 38, 9)), { scale: 7 }],
  ['nothing', TYPES.Int, null],
];

const connection = new Connection({
  server: 'localhost',
  authentication: { type: 'default', options: { userName: expected.user, password: process.env.VINTRELL_TDS_PASSWORD } },
  options: {
    port: Number(port), database: 'Sales', encrypt: true, trustServerCertificate: false,
    cryptoCredentialsDetails: { ca: fs.readFileSync(caFile) }, useUTC: true, connectTimeout: 10000,
    requestTimeout: 10000,
  },
});

connection.on('connect', async (err) => {
  if (err) {
    console.error(`tedious could not sign in: ${err.message}`);
    process.exit(1);
  }
  for (const q of expected.queries) {
    const { sets, error } = await run(connection, new Request(q.text, () => {}));
    if (q.error) {
      if (!error || error.number !== q.error) failures.push(`${q.text}: expected error ${q.error}, got ${error && error.number}`);
      continue;
    }
    if (error) { failures.push(`${q.text}: ${error.message}`); continue; }
    compareSets(q.text, q.sets, sets);
  }
  const rpc = new Request(expected.rpc.text, () => {});
  for (const [name, type, value, options] of rpcParameters) rpc.addParameter(name, type, value, options);
  const { sets, error } = await run(connection, rpc);
  if (error) failures.push(`rpc: ${error.message}`);
  else compareSets('rpc echo', expected.rpc.sets, sets.slice(0, 1));
  connection.close();
  if (failures.length) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
  console.log(`tedious read the same ${expected.queries.length} queries and ${rpcParameters.length} parameters`);
  process.exit(0);
});
connection.connect();

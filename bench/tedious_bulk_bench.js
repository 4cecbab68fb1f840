// Bulk-loads the bulk copy benchmark's rows through tedious and prints
// "<rows per second> (<rows> rows, peak RSS <KiB> KiB)". The rows are made one at a time by a
// generator, by the same formulas as bench/tds_bulkcopy_bench.cpp (texts from tables made once),
// so tedious holds no more of them than it wants to.
// Usage: node tedious_bulk_bench.js PORT CA_FILE ROWS; the password is in VINTRELL_TDS_PASSWORD.
'use strict';
const fs = require('fs');
const path = require('path');
const { Connection, TYPES } = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'tedious'));
const [port, caFile, rowsText] = process.argv.slice(2);
const total = Number(rowsText);

const names = Array.from({ length: 1000 }, (_, k) => `Customer ${k}`);
const notes = Array.from({ length: 10000 }, (_, k) => `Order note ${k}`);
const baseMs = Date.UTC(2024, 0, 1);
const hex = (v, width) => v.toString(16).toUpperCase().padStart(width, '0');

function* rows() {
  for (let i = 0; i < total; i += 1) {
    const a = Number((BigInt(i) * 2654435761n) & 0xFFFFFFFFn);
    yield [
      i + 1, 1000000000000 + i, i % 30000, i % 256, (i % 100000) + 0.1234, (i % 1000) + 0.99, names[i % 1000],
      notes[i % 10000], new Date(baseMs + i * 1000 + (i % 1000)),
      `${hex(a, 8)}-${hex(i & 0xFFFF, 4)}-4000-8000-${hex(i, 12)}`,
    ];
  }
}

const connection = new Connection({
  server: 'localhost',
  authentication: { type: 'default', options: { userName: 'bench', password: process.env.VINTRELL_TDS_PASSWORD } },
  options: {
    port: Number(port), encrypt: true, cryptoCredentialsDetails: { ca: fs.readFileSync(caFile) }, requestTimeout: 0,
    useUTC: true,
  },
});
connection.on('connect', (err) => {
  if (err) { console.error(err.message); process.exit(1); }
  const start = process.hrtime.bigint();
  const bulk = connection.newBulkLoad('[dbo].[Bench]', {}, (error, rowCount) => {
    if (error) { console.error(error.message); process.exit(1); }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    console.log(`${Math.round(rowCount / seconds)} (${rowCount} rows, peak RSS ${process.resourceUsage().maxRSS} KiB)`);
    connection.close();
  });
  bulk.addColumn('id', TYPES.Int, { nullable: false });
  bulk.addColumn('ref', TYPES.BigInt, { nullable: false });
  bulk.addColumn('qty', TYPES.SmallInt, { nullable: false });
  bulk.addColumn('level', TYPES.TinyInt, { nullable: false });
  bulk.addColumn('amount', TYPES.Decimal, { nullable: false, precision: 18, scale: 4 });
  bulk.addColumn('price', TYPES.Decimal, { nullable: false, precision: 10, scale: 2 });
  bulk.addColumn('name', TYPES.NVarChar, { nullable: false, length: 50 });
  bulk.addColumn('note', TYPES.NVarChar, { nullable: false, length: 50 });
  bulk.addColumn('created', TYPES.DateTime2, { nullable: false, scale: 7 });
  bulk.addColumn('uid', TYPES.UniqueIdentifier, { nullable: false });
  connection.execBulkLoad(bulk, rows());
});
connection.connect();

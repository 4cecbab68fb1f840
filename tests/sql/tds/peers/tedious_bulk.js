// Bulk-loads rows into the test server through tedious's own bulk load (an independent TDS
// client), for the comparison with what our client's bulk copy wrote.
// Usage: node tedious_bulk.js PORT CA_FILE USER LOAD_FILE; the password is in VINTRELL_TDS_PASSWORD.
// LOAD_FILE: { "table": "[dbo].[T]", "columns": [{ "name", "type" (a TYPES name), "options" }],
//              "rows": [[value, ...]] }, where a value is null, a number, a boolean, a string,
//              { "date": ISO text } or { "hex": "0011..." }.
// Prints "tedious loaded N rows" and exits 0, or prints why and exits 1.
'use strict';
const fs = require('fs');
const path = require('path');
const { Connection, TYPES } = require(path.join(__dirname, '..', '..', '..', 'peers', 'node_modules', 'tedious'));

const [port, caFile, user, loadFile] = process.argv.slice(2);
const load = JSON.parse(fs.readFileSync(loadFile, 'utf8'));

function value(v) {
  if (v !== null && typeof v === 'object') {
    if ('date' in v) return new Date(v.date);
    if ('hex' in v) return Buffer.from(v.hex, 'hex');
  }
  return v;
}

function options(o) {
  const out = { nullable: true, ...(o || {}) };
  if (out.length === 'max') out.length = Infinity;
  return out;
}

const connection = new Connection({
  server: 'localhost',
  authentication: { type: 'default', options: { userName: user, password: process.env.VINTRELL_TDS_PASSWORD } },
  options: {
    port: Number(port), database: 'Sales', encrypt: true, trustServerCertificate: false,
    cryptoCredentialsDetails: { ca: fs.readFileSync(caFile) }, useUTC: true, connectTimeout: 10000,
    requestTimeout: 30000,
  },
});

connection.on('connect', (err) => {
  if (err) {
    console.error(`tedious could not sign in: ${err.message}`);
    process.exit(1);
  }
  const bulk = connection.newBulkLoad(load.table, {}, (error, rowCount) => {
    connection.close();
    if (error) {
      console.error(`tedious bulk load failed: ${error.message}`);
      process.exit(1);
    }
    console.log(`tedious loaded ${rowCount} rows`);
    process.exit(0);
  });
  for (const c of load.columns) {
    if (!TYPES[c.type]) {
      console.error(`tedious has no type ${c.type}`);
      process.exit(1);
    }
    bulk.addColumn(c.name, TYPES[c.type], options(c.options));
  }
  connection.execBulkLoad(bulk, load.rows.map((row) => row.map(value)));
});
connection.connect();

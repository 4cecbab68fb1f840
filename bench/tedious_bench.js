// Reads the benchmark query through tedious and prints "<rows per second> (<rows> rows)".
'use strict';
const fs = require('fs');
const path = require('path');
const { Connection, Request } = require(path.join(__dirname, '..', 'tests', 'peers', 'node_modules', 'tedious'));
const [port, caFile, query] = process.argv.slice(2);
const connection = new Connection({
  server: 'localhost',
  authentication: { type: 'default', options: { userName: 'bench', password: process.env.VINTRELL_TDS_PASSWORD } },
  options: { port: Number(port), encrypt: true, cryptoCredentialsDetails: { ca: fs.readFileSync(caFile) }, requestTimeout: 0, useUTC: true },
});
connection.on('connect', (err) => {
  if (err) { console.error(err.message); process.exit(1); }
  let rows = 0;
  const start = process.hrtime.bigint();
  const request = new Request(query, (error) => {
    if (error) { console.error(error.message); process.exit(1); }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    console.log(`${Math.round(rows / seconds)} (${rows} rows)`);
    connection.close();
  });
  request.on('row', () => { rows += 1; });
  connection.execSql(request);
});
connection.connect();

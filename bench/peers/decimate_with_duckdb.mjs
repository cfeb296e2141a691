// What a DuckDB user would run to decimate a CSV: one COPY of a GROUP BY over the time bucket.
//
// Usage: node decimate_with_duckdb.mjs INPUT PERIOD POLICY[,POLICY...] OUTPUT
// PERIOD is in the unit of the time column, the first column; for a column of dates and times
// it is a number of seconds followed by "s" (1s, 0.5s). Each result row carries the end of its
// period, and only periods that hold rows appear. A single policy keeps the quantities' names;
// several give a column per quantity and policy, QUANTITY.POLICY. A compressed INPUT (.gz) is
// read as it is.
import { DuckDBInstance } from '@duckdb/node-api';

// `last` keeps the latest value by time that is not empty; DuckDB's own last() takes NULLs too.
const REDUCTIONS = { average: 'avg', min: 'min', max: 'max', median: 'median', last: 'arg_max' };

// COPY takes its paths as literals only, never as bound parameters.
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
const identifier = (name) => `"${name.replaceAll('"', '""')}"`;

const [source, periodText, policyText, target] = process.argv.slice(2);
const dates = periodText?.endsWith('s');
const period = Number(dates ? periodText.slice(0, -1) : periodText);
const policies = policyText?.split(',') ?? [];
if (process.argv.length !== 6 || !policies.every((policy) => policy in REDUCTIONS) || !(period > 0)) {
  console.error(`usage: decimate_with_duckdb.mjs INPUT PERIOD[s] {${Object.keys(REDUCTIONS).join('|')}}[,...] OUTPUT`);
  process.exit(2);
}

const connection = await (await DuckDBInstance.create()).connect();
const input = `read_csv(${literal(source)})`;
const [time, ...quantities] = (await (await connection.runAndReadAll(`DESCRIBE SELECT * FROM ${input}`))
  .getRowObjects()).map((row) => row.column_name);
const reduce = (policy, column) => (policy === 'last'
  ? `arg_max(${identifier(column)}, ${identifier(time)})` : `${REDUCTIONS[policy]}(${identifier(column)})`);
const name = (policy, column) => identifier(policies.length === 1 ? column : `${column}.${policy}`);
const span = `to_microseconds(${Math.round(period * 1e6)})`;
const end = dates ? `time_bucket(${span}, ${identifier(time)}) + ${span}`
  : `(floor(${identifier(time)} / ${period}) + 1) * ${period}`;
const results = quantities.flatMap((column) => policies.map((policy) => `${reduce(policy, column)} AS ${name(policy, column)}`));
await connection.run(
  `COPY (SELECT ${end} AS ${identifier(time)}, ${results.join(', ')} ` +
  `FROM ${input} GROUP BY 1 ORDER BY 1) TO ${literal(target)} (HEADER)`);

// What a DuckDB user would run to decimate a CSV: one COPY of a GROUP BY over the time bucket.
//
// Usage: node decimate_with_duckdb.mjs INPUT PERIOD POLICY OUTPUT
// PERIOD is in the unit of the time column, the first column. Each result row carries the end
// of its period, (floor(time / PERIOD) + 1) * PERIOD, and only periods that hold rows appear.
import { DuckDBInstance } from '@duckdb/node-api';

// `last` keeps the latest value by time that is not empty; DuckDB's own last() takes NULLs too.
const REDUCTIONS = { average: 'avg', min: 'min', max: 'max', median: 'median', last: 'arg_max' };

// COPY takes its paths as literals only, never as bound parameters.
const literal = (text) => `'${text.replaceAll("'", "''")}'`;
const identifier = (name) => `"${name.replaceAll('"', '""')}"`;

const [source, periodText, policy, target] = process.argv.slice(2);
const period = Number(periodText);
if (process.argv.length !== 6 || !(policy in REDUCTIONS) || !(period > 0)) {
  console.error(`usage: decimate_with_duckdb.mjs INPUT PERIOD {${Object.keys(REDUCTIONS).join('|')}} OUTPUT`);
  process.exit(2);
}

const connection = await (await DuckDBInstance.create()).connect();
const input = `read_csv(${literal(source)})`;
const [time, ...quantities] = (await (await connection.runAndReadAll(`DESCRIBE SELECT * FROM ${input}`))
  .getRowObjects()).map((row) => identifier(row.column_name));
const reduce = (column) => (policy === 'last' ? `arg_max(${column}, ${time})` : `${REDUCTIONS[policy]}(${column})`);
await connection.run(
  `COPY (SELECT (floor(${time} / ${period}) + 1) * ${period} AS ${time}, ` +
  `${quantities.map((column) => `${reduce(column)} AS ${column}`).join(', ')} ` +
  `FROM ${input} GROUP BY 1 ORDER BY 1) TO ${literal(target)} (HEADER)`);

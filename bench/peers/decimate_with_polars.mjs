// What a polars user would run to decimate a CSV: a lazy scan grouped by the time bucket.
//
// Usage: node decimate_with_polars.mjs INPUT PERIOD POLICY[,POLICY...] OUTPUT
// PERIOD is in the unit of the time column, the first column; for a column of dates and times
// it is a number of seconds followed by "s" (1s, 0.5s), and the rows go to time windows. Each
// result row carries the end of its period, and only periods that hold rows appear. A single
// policy keeps the quantities' names; several give a column per quantity and policy,
// QUANTITY.POLICY. A compressed INPUT (.gz) is read as it is.
import pl from 'nodejs-polars';

// `last` keeps the latest value that is not empty; polars' own last() takes nulls too.
const REDUCTIONS = {
  average: (column) => column.mean(),
  min: (column) => column.min(),
  max: (column) => column.max(),
  median: (column) => column.median(),
  last: (column) => column.dropNulls().last(),
};

const [source, periodText, policyText, target] = process.argv.slice(2);
const dates = periodText?.endsWith('s');
const period = Number(dates ? periodText.slice(0, -1) : periodText);
const policies = policyText?.split(',') ?? [];
if (process.argv.length !== 6 || !policies.every((policy) => policy in REDUCTIONS) || !(period > 0)) {
  console.error(`usage: decimate_with_polars.mjs INPUT PERIOD[s] {${Object.keys(REDUCTIONS).join('|')}}[,...] OUTPUT`);
  process.exit(2);
}

const rows = pl.scanCSV(source, { parseDates: dates });
const [time, ...quantities] = rows.columns;
const results = quantities.flatMap((name) => policies.map((policy) =>
  REDUCTIONS[policy](pl.col(name)).alias(policies.length === 1 ? name : `${name}.${policy}`)));
const periods = dates
  ? rows.groupByDynamic({ indexColumn: time, every: `${Math.round(period * 1e6)}us`, label: 'right' })
  : rows.withColumns(pl.col(time).div(period).floor().add(1).mul(period).alias(time)).groupBy(time);
(await periods.agg(results).sort(time).collect()).writeCSV(target);

// What a polars user would run to decimate a CSV: a lazy scan grouped by the time bucket.
//
// Usage: node decimate_with_polars.mjs INPUT PERIOD POLICY OUTPUT
// PERIOD is in the unit of the time column, the first column. Each result row carries the end
// of its period, (floor(time / PERIOD) + 1) * PERIOD, and only periods that hold rows appear.
import pl from 'nodejs-polars';

// `last` keeps the latest value that is not empty; polars' own last() takes nulls too.
const REDUCTIONS = {
  average: (column) => column.mean(),
  min: (column) => column.min(),
  max: (column) => column.max(),
  median: (column) => column.median(),
  last: (column) => column.dropNulls().last(),
};

const [source, periodText, policy, target] = process.argv.slice(2);
const period = Number(periodText);
if (process.argv.length !== 6 || !(policy in REDUCTIONS) || !(period > 0)) {
  console.error(`usage: decimate_with_polars.mjs INPUT PERIOD {${Object.keys(REDUCTIONS).join('|')}} OUTPUT`);
  process.exit(2);
}

const rows = pl.scanCSV(source);
const [time, ...quantities] = rows.columns;
const periods = await rows
  .withColumns(pl.col(time).div(period).floor().add(1).mul(period).alias(time))
  .groupBy(time)
  .agg(quantities.map((name) => REDUCTIONS[policy](pl.col(name))))
  .sort(time)
  .collect();
periods.writeCSV(target);

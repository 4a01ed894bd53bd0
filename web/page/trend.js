// The points of a sensor's trend as the page keeps them, each [time ms,
// wavelength, value]: the server's history joined with what the socket
// brings, thinned to what a chart a few hundred pixels wide can show, so a
// recorder at 1 kHz costs the browser no more than one at 20 Hz. Pure
// functions, no page: tested without a browser.
"use strict";

const TREND_WINDOW_MS = 10 * 60 * 1000; // what the chart shows, what the server keeps at 1 s
const TREND_FULL_RATE_MS = 60 * 1000; // the last minute is kept finer
const TREND_SLOW_STEP_MS = 1000; // before it, the last point of each second
const TREND_FAST_STEP_MS = 50; // within it, the last point of each 50 ms

function fbgIsPoint(p) {
  return Array.isArray(p) && typeof p[0] === "number" && Number.isFinite(p[0]);
}

// The history the server answered (slow: a point a second, fast: the last
// minute as received) and the points the socket brought meanwhile, in time
// order without a point twice: the slow points before the first fast one,
// the fast ones, then the socket's newer than all of those.
function fbgJoinTrend(slow, fast, received) {
  const fastPoints = (Array.isArray(fast) ? fast : []).filter(fbgIsPoint);
  const firstFast = fastPoints.length ? fastPoints[0][0] : Infinity;
  const slowPoints = (Array.isArray(slow) ? slow : []).filter((p) => fbgIsPoint(p) && p[0] < firstFast);
  const history = slowPoints.concat(fastPoints);
  const lastKnown = history.length ? history[history.length - 1][0] : -Infinity;
  return history.concat(received.filter((p) => p[0] > lastKnown));
}

// Adds the socket's points (in time order, after those held) to points.
function fbgAppendTrend(points, arrived) {
  if (!Array.isArray(arrived)) return;
  let last = points.length ? points[points.length - 1][0] : -Infinity;
  for (const p of arrived) {
    if (!fbgIsPoint(p) || p[0] <= last) continue;
    points.push(p);
    last = p[0];
  }
}

// The points of the last TREND_WINDOW_MS before now, with only the last of
// each step: a second before the last minute, 50 ms within it. points in
// time order; returns a new array.
function fbgThinTrend(points, now) {
  const from = now - TREND_WINDOW_MS;
  const fineFrom = now - TREND_FULL_RATE_MS;
  const bucketOf = (t) => (t < fineFrom ? `s${Math.floor(t / TREND_SLOW_STEP_MS)}` : `f${Math.floor(t / TREND_FAST_STEP_MS)}`);
  const kept = [];
  for (let i = 0; i < points.length; ++i) {
    const t = points[i][0];
    if (t < from) continue;
    const next = points[i + 1];
    if (next && bucketOf(next[0]) === bucketOf(t)) continue;
    kept.push(points[i]);
  }
  return kept;
}

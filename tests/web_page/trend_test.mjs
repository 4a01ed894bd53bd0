// The page's trend points without a browser: the server's history joined
// with the socket's points, and the thinning that keeps a fast recorder's
// trend small.
//
// node --test trend_test.mjs   (FBG_SOURCE_DIR: the source tree, default ../..)

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import test from "node:test";
import vm from "node:vm";

const source = process.env.FBG_SOURCE_DIR || path.join(import.meta.dirname, "..", "..");
const context = {};
vm.createContext(context);
vm.runInContext(
  fs.readFileSync(path.join(source, "web/page/trend.js"), "utf8") +
    "\nObject.assign(this, { fbgJoinTrend, fbgAppendTrend, fbgThinTrend });",
  context,
);
const { fbgJoinTrend, fbgAppendTrend, fbgThinTrend } = context;
// Arrays of this realm: deepEqual tells the vm's arrays apart by their prototype.
const times = (points) => Array.from(points, (p) => p[0]);

test("the history and the socket's points join in time order, none twice", () => {
  const rows = [
    // slow, fast, received meanwhile -> times
    [[[1000], [2000], [3000]], [[2500], [2600]], [[2600], [2700]], [1000, 2000, 2500, 2600, 2700]],
    [[[1000], [2000]], [], [[1500], [2500]], [1000, 2000, 2500]],
    [[], [[10], [20]], [], [10, 20]],
    [null, undefined, [[5]], [5]],
    [[["x"], [1000, 1, 2], null], [[2000, 1, 2], "junk"], [], [1000, 2000]],
  ];
  for (const [slow, fast, received, expected] of rows) {
    assert.deepEqual(times(fbgJoinTrend(slow, fast, received)), expected, JSON.stringify([slow, fast, received]));
  }
});

test("the socket's points are added after those held, in order, hostile ones left out", () => {
  const points = [[100], [200]];
  fbgAppendTrend(points, [[150], [300], null, ["t"], [300], [400]]);
  assert.deepEqual(times(points), [100, 200, 300, 400]);
  fbgAppendTrend(points, "not a list");
  assert.equal(points.length, 4);
});

test("thinning keeps 10 minutes: a point a second before the last minute, one each 50 ms in it", () => {
  const now = 1_000_000_000;
  // 1 kHz for 11 minutes.
  const points = [];
  for (let t = now - 11 * 60 * 1000; t <= now; ++t) points.push([t, 1, 2]);
  const kept = fbgThinTrend(points, now);
  const old = kept.filter((p) => p[0] < now - 60 * 1000);
  const recent = kept.filter((p) => p[0] >= now - 60 * 1000);
  assert.ok(kept[0][0] >= now - 10 * 60 * 1000, "nothing older than 10 minutes");
  assert.ok(Math.abs(old.length - 9 * 60) <= 1, `${old.length} points a second over 9 minutes`);
  assert.ok(Math.abs(recent.length - 60 * 20) <= 1, `${recent.length} points each 50 ms over the last minute`);
  assert.equal(kept[kept.length - 1][0], now, "the newest point is kept");
  // The last of each second: 999 ms into it.
  assert.ok(old.every((p) => p[0] % 1000 === 999), "the last point of each second");
  // Thinning again changes nothing.
  assert.deepEqual(times(fbgThinTrend(kept, now)), times(kept));
});

test("a slow recorder loses nothing to thinning", () => {
  const now = 5_000_000;
  const points = [];
  for (let t = now - 5 * 60 * 1000; t <= now; t += 100) points.push([t, 1, 2]);
  const recent = points.filter((p) => p[0] >= now - 60 * 1000);
  assert.deepEqual(times(fbgThinTrend(points, now).filter((p) => p[0] >= now - 60 * 1000)), times(recent));
});

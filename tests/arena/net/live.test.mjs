// Live play through the server double: real sockets, the real simulation, a virtual clock.
import test from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startRig, scriptedSampler, standInSim, HAS_LIVE_MODES, realSim, Live } from "./rig.mjs";

const JITTER = [0, 40];

function assertClean(sessions, label) {
  for (const s of sessions) {
    assert.equal(s.status, "done", label + ": status");
    assert.equal(s.hashAgrees, true, label + ": final hash");
    assert.equal(s.desyncs, 0, label + ": desyncs");
  }
  assert.equal(new Set(sessions.map((s) => s.finalHash)).size, 1, label + ": one final state");
}

for (const [mode, seats, kits] of [
  ["raid", 2, ["toffee", "jolter"]],
  ["relay", 4, ["pipa", "toffee", "jolter", "corvan"]],
]) {
  test(`${seats} windows play a whole ${mode} with jitter`, { skip: !HAS_LIVE_MODES && "the live modes are not built yet" }, async () => {
    const rig = await startRig({ sim: realSim, knobs: { jitterMs: JITTER } });
    try {
      const sessions = await rig.matchUp(await rig.join(seats), mode, kits);
      const sampler = scriptedSampler(seats, 11);
      await rig.play(sessions, { sample: (i) => sampler(i), stepMs: 8 });
      assertClean(sessions, mode);
      assert.ok(sessions.every((s) => s.rollbacks > 0), "rollbacks");
      assert.deepEqual(sessions[0].result.result, realSim.replay(sessions[0].replay()).result);
      assert.equal(sessions[1].view().players.length, seats);
    } finally {
      await rig.close();
    }
  });
}

// The fault runs use a rule-less two-seat mode that ends at tick 900.
async function faultRun(knobs, { during, sample } = {}) {
  const rig = await startRig({ sim: standInSim(), knobs: { jitterMs: JITTER, ...knobs } });
  try {
    const sessions = await rig.matchUp(await rig.join(2), "raid", ["pipa", "corvan"]);
    const sampler = scriptedSampler(2, 5);
    await rig.play(sessions, { sample: sample || ((i) => sampler(i)), every: during && (() => during(rig, sessions)) });
    return { sessions, rig };
  } finally {
    await rig.close();
  }
}

test("withheld frames stop the window 12 ticks past its last frame, and it catches up", async () => {
  let worst = 0;
  let held = false;
  const { sessions } = await faultRun({}, {
    during(rig, [a]) {
      const C = a.confirmed;
      if (!held && C >= 200) {
        held = true;
        rig.double.knobs.hold = { seat: 0 };
        rig.heldAt = rig.clock.now();
      }
      if (held && rig.double.knobs.hold) {
        worst = Math.max(worst, a.local - a.confirmed);
        if (rig.clock.now() - rig.heldAt > 1000) rig.double.knobs.hold = null;
      }
    },
  });
  assert.equal(worst, Live.MAX_PREDICT);
  assert.ok(sessions[0].stalls > 0);
  assertClean(sessions, "held");
});

test("a wrong server hash heals through the server's state", async (t) => {
  // Batched frames hold back what follows them: the state still lands right after the frames.
  for (const [name, knobs] of [["stale ids first", { staleFirst: true }], ["frames in threes", { batch: 3 }]]) {
    await t.test(name, async () => {
      const { sessions } = await faultRun({ wrongHash: { tick: 120, seat: 0 }, ...knobs });
      const [a, b] = sessions;
      assert.equal(a.status, "done");
      assert.equal(a.desyncs, 1);
      assert.equal(a.snapshots, 1);
      assert.equal(a.resyncs, 1);
      assert.equal(a.hashAgrees, true);
      assert.equal(b.desyncs, 0);
      assert.equal(b.snapshots, 0);
      assert.equal(a.finalHash, b.finalHash);
    });
  }
});

test("a server state that is missing, early or wrong ends that window out of sync", async (t) => {
  for (const kind of ["missing", "early", "bad", "mismatch"]) {
    await t.test(kind, async () => {
      const { sessions } = await faultRun({ wrongHash: { tick: 120, seat: 0 }, snapshot: kind });
      const [a, b] = sessions;
      assert.equal(a.status, "out_of_sync");
      // Its leave is a forfeit: the other window plays to the server's last tick.
      assert.equal(b.status, "done");
      assert.deepEqual(b.result.result, { forfeit: a.players[0].id });
      assert.equal(b.hashAgrees, true);
    });
  }
});

test("duplicates, batches, late inputs and a server stall change nothing but the counters", async () => {
  let stalled = false;
  const { sessions } = await faultRun(
    { duplicates: 0.2, batch: 3, lateInputs: { p: 0.05, ms: 120 } },
    {
      during(rig, [a]) {
        if (!stalled && a.confirmed > 300) {
          stalled = true;
          rig.double.knobs.stallUntil = rig.clock.now() + 500;
        }
      },
    },
  );
  assertClean(sessions, "faults");
  assert.ok(sessions.some((s) => s.lateOwn > 0), "late own inputs");
  assert.ok(sessions.some((s) => s.stalls > 0), "stalls");
});

test("a window that forfeits finishes at once; the other plays to the last tick", async () => {
  const { sessions } = await faultRun({}, {
    during(rig, [a]) {
      if (a.confirmed >= 300 && !a.left) {
        a.left = true;
        a.forfeit();
      }
    },
  });
  const [a, b] = sessions;
  assert.equal(a.status, "done");
  assert.deepEqual(a.result.result, { forfeit: a.players[0].id });
  assert.equal(b.status, "done");
  assert.equal(b.hashAgrees, true);
  assert.equal(b.confirmed, b.result.ticks);
});

test("the lobby through the double", async (t) => {
  const rig = await startRig({ sim: standInSim(), manual: false, clock: { now: () => performance.now() } });
  const events = (lobby, name) => new Promise((r) => lobby.on(name, r));
  try {
    await t.test("4001: an unknown pass, no hello in time, another message first", async () => {
      rig.double.knobs.helloMs = 100;
      const cases = [
        ["nobody's token", { t: "hello", token: "nope" }, "bad token"],
        ["silence", null, "hello timeout"],
        ["another message first", { t: "queue", mode: "raid" }, "hello first"],
      ];
      for (const [name, first, reason] of cases) {
        const ws = new WebSocket(rig.double.wsUrl);
        await new Promise((r) => ws.on("open", r));
        const closed = new Promise((r) => ws.on("close", (code, why) => r([code, String(why)])));
        if (first) ws.send(JSON.stringify(first));
        assert.deepEqual(await closed, [4001, reason], name);
      }
      rig.double.knobs.helloMs = 2000;
      const lobby = Live.connect(rig.double.wsUrl, "nope", rig.sim, (u) => new WebSocket(u));
      await events(lobby, "close");
      assert.deepEqual([lobby.status, lobby.closeCode, lobby.closeReason], ["disconnected", 4001, "bad token"]);
    });

    const [host, guest] = await rig.join(2);
    await t.test("welcome, rooms, errors and a match", async () => {
      assert.equal(host.status, "open");
      assert.equal(host.player.id, host.pass.id);
      assert.equal(host.has("raid"), true);
      assert.equal(host.has("perchrun"), false);

      host.queue("nope", "pipa");
      assert.equal((await events(host, "error")).code, "bad_mode");
      host.queue("raid", "pipa");
      await events(host, "queued");
      assert.equal(host.queued, "raid");
      host.unqueue();
      await events(host, "unqueued");
      assert.equal(host.queued, null);

      host.roomCreate("raid", "pipa");
      const room = await events(host, "room");
      assert.equal(host.room.host, host.pass.id);
      guest.roomJoin("abc", "jolter");
      assert.equal((await events(guest, "error")).code, "bad_code");
      guest.roomJoin("zzzzzz", "jolter");
      assert.equal((await events(guest, "error")).code, "no_room");
      const seen = events(host, "room");
      guest.roomJoin("  " + room.code.toLowerCase() + " ", "jolter");
      assert.deepEqual((await seen).players, [host.pass.id, guest.pass.id]);
      guest.queue("raid", "pipa");
      assert.equal((await events(guest, "error")).code, "busy");
      assert.deepEqual(guest.errors, ["bad_code", "no_room", "busy"]);

      const both = [events(host, "match"), events(guest, "match")];
      host.roomStart();
      const [a, b] = await Promise.all(both);
      assert.equal(host.room, null);
      assert.equal(a.matchId, b.matchId);
      assert.deepEqual([a.you, b.you], [0, 1]);
      const results = [events(host, "result"), events(guest, "result")];
      a.forfeit();
      await Promise.all(results);
      assert.equal(a.status, "done");
      assert.deepEqual(a.result.result, { forfeit: host.pass.id });
    });

    await t.test("the window's own close", async () => {
      host.close();
      assert.equal(host.status, "closed");
      const code = await events(host, "close");
      assert.equal(code, 1000);
      assert.equal(host.status, "closed");
    });

    await t.test("the server going away", async () => {
      const closed = events(guest, "close");
      rig.double.dropAll(1001, "going away");
      assert.equal(await closed, 1001);
      assert.deepEqual([guest.status, guest.closeReason], ["disconnected", "going away"]);
    });
  } finally {
    await rig.close();
  }
});

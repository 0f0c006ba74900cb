// The chase link and steals, a section of the stage page. BrambleChase holds
// the one shared timeline of a chase (pure, the clock passed in) and the
// pickers; the section below starts chases, takes the pages' reports, stops
// chases and tells each party its order.
(function (root) {
  'use strict';

  const PAIRS = Object.freeze([
    Object.freeze({ chaser: 'cat-toffee', runner: 'bluebird', gag: 'pipa-liftoff' }),
    Object.freeze({ chaser: 'hero-jolter', runner: 'bluebird', gag: 'jolter-zap-pipa' }),
    Object.freeze({ chaser: 'cat-toffee', runner: 'hero-jolter', gag: 'jolter-bolt-leap' }),
    Object.freeze({ chaser: 'cat-toffee', runner: 'hero-corvan', gag: 'corvan-shadow-step' }),
  ]);
  const STEALS = Object.freeze([
    Object.freeze({ object: 'jolter-ball', owner: 'hero-jolter', thief: 'bluebird' }),
    Object.freeze({ object: 'toffee-bowl', owner: 'cat-toffee', thief: 'hero-corvan' }),
    Object.freeze({ object: 'jolter-spark', owner: 'hero-jolter', thief: 'cat-toffee' }),
    Object.freeze({ object: 'corvan-card', owner: 'hero-corvan', thief: 'bluebird' }),
  ]);
  const OPS = Object.freeze(['invite', 'go', 'leave', 'react', 'end']);
  const STATES = Object.freeze(['ready', 'near', 'zap', 'gone', 'done', 'failed', 'took', 'gave', 'head']);
  const ROLES = Object.freeze(['chaser', 'runner']);
  const JOLTER = 'hero-jolter';
  const TOFFEE = 'cat-toffee';
  const LEAD_MS = 700;
  const LEAVE_MS = 350;
  const INVITE_MS = 6000;
  const GO_MS = 25000;
  const LEAVE_WAIT_MS = 8000;
  const END_MS = 4000;
  const TOTAL_MS = 30000;
  const HEAD_TOTAL_MS = 90000;
  const BACK_MS = 15000;
  const SPARK_BACK_MS = 26000;
  const CARD_BACK_MS = 32000;
  const STEAL_TOTAL_MS = 50000;
  const MAX_ID = 1e9;

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const keyOf = (a, b) => [a, b].sort().join('+');
  const gagOwner = (chaser) => (chaser === JOLTER ? 'chaser' : 'runner');

  function sanitizeReport(v) {
    if (!Array.isArray(v) || v.length < 4 || v[0] !== 1) return null;
    const id = v[1];
    if (!Number.isInteger(id) || id < 1 || id > MAX_ID || !STATES.includes(v[2])) return null;
    return [1, id, v[2], fin(v[3]) ? v[3] : 0];
  }

  function pick(list, r) {
    if (!list.length) return null;
    let x;
    try { x = typeof r === 'function' ? r() : r; } catch (e) { x = 0; }
    if (!fin(x) || x < 0) x = 0;
    return list[Math.min(list.length - 1, Math.floor(x * list.length))];
  }

  function pickPair(o) {
    const { ready, last, chill, rnd, skip } = o || {};
    if (chill || !Array.isArray(ready)) return null;
    const l = last || {};
    const sk = Array.isArray(skip) ? skip : [];
    const c = PAIRS.map((p) => ({ ...p, key: keyOf(p.chaser, p.runner) }))
      .filter((p) => ready.includes(p.chaser) && ready.includes(p.runner) && p.gag !== l.gag && p.key !== l.pair && !sk.includes(p.key));
    return pick(c, rnd);
  }

  function pickSteal(o) {
    const { ready, last, chill, rnd } = o || {};
    if (chill || !Array.isArray(ready)) return null;
    const l = last || {};
    const c = STEALS.map((s) => ({ ...s, chaser: s.owner, runner: s.thief, key: keyOf(s.owner, s.thief) }))
      .filter((s) => ready.includes(s.owner) && ready.includes(s.thief) && s.object !== l.object && s.key !== l.pair);
    return pick(c, rnd);
  }

  function create(clock) {
    const now = () => (typeof clock === 'function' ? clock() : clock && typeof clock.now === 'function' ? clock.now() : Date.now());
    let count = 0;
    let c = null;
    let ended = null;

    const roleOf = (pet) => (c && pet === c.chaser ? 'chaser' : c && pet === c.runner ? 'runner' : null);
    const order = (pet, op, at) => {
      const role = roleOf(pet);
      const o = { id: c.id, role, peer: role === 'chaser' ? c.runner : c.chaser, op, at };
      if (c.object) o.object = c.object;
      c.orders[pet] = o;
    };
    const toStep = (s) => { c.step = s; c.stepAt = now(); };
    function toEnd(why) {
      c.why = why;
      toStep('end');
      order(c.chaser, 'end', now());
      order(c.runner, 'end', now());
    }
    function close() {
      ended = { id: c.id, chaser: c.chaser, runner: c.runner, why: c.why, at: now() };
      if (c.object) Object.assign(ended, { object: c.object, took: c.took, gave: c.gave });
      const why = c.why;
      c = null;
      return why;
    }
    const backMs = () => (c.object === 'jolter-spark' ? SPARK_BACK_MS : c.object === 'corvan-card' ? CARD_BACK_MS : BACK_MS);

    return {
      start(chaser, runner, zapper, object) {
        if (c || !chaser || !runner || chaser === runner) return null;
        if (object !== undefined && object !== null && !STEALS.some((s) => s.object === object && s.owner === chaser && s.thief === runner)) return null;
        const t = now();
        count += 1;
        c = {
          id: count, chaser, runner, zap: zapper === chaser || zapper === 'chaser' ? 'chaser' : 'runner', step: 'invite', stepAt: t, startAt: t,
          ready: new Set(), done: new Set(), why: null, orders: {}, object: object || null, took: false, gave: false, zapped: false, head: false,
        };
        order(chaser, 'invite', t + LEAD_MS);
        order(runner, 'invite', t + LEAD_MS);
        return c.id;
      },
      report(pet, rep) {
        const r = sanitizeReport(rep);
        if (!c || !r || r[1] !== c.id) return false;
        const role = roleOf(pet);
        if (!role) return false;
        const st = r[2];
        const t = now();
        const thief = c.object && role === 'runner';
        if (st === 'failed') {
          if (c.step === 'end') return false;
          toEnd(`failed:${pet}`);
          return true;
        }
        if (c.step === 'invite' && st === 'ready') {
          c.ready.add(pet);
          if (c.ready.size === 2) {
            toStep('go');
            order(c.chaser, 'go', Math.max(t, c.orders[c.chaser].at));
          }
          return true;
        }
        if (st === 'head') {
          // A steal runs on its own cap; headway does not stretch it.
          if (c.object) return false;
          if (c.step === 'invite' || (c.step === 'leave' && role === 'runner')) { c.stepAt = t; return true; }
          if (c.step === 'go' && role === 'chaser') { c.stepAt = t; c.head = true; return true; }
          return false;
        }
        if (c.step === 'go' && st === 'near' && role === 'chaser') {
          toStep('leave');
          order(c.runner, 'leave', t + LEAVE_MS);
          if (c.object && c.chaser !== TOFFEE) order(c.chaser, 'leave', t + LEAVE_MS);
          return true;
        }
        if (st === 'zap' && !c.zapped) {
          if (c.step === 'leave' && role === 'runner' && c.zap === 'runner') { c.zapped = true; order(c.chaser, 'react', t); return true; }
          if (c.step === 'go' && role === 'chaser' && c.zap === 'chaser') { c.zapped = true; order(c.runner, 'react', t); return true; }
          return false;
        }
        if (thief && st === 'took' && !c.took && (c.step === 'go' || c.step === 'leave')) { c.took = true; return true; }
        if (thief && st === 'gave' && c.took && !c.gave && c.step !== 'end') { c.gave = true; toEnd('handed-back'); return true; }
        if (c.step === 'leave' && st === 'gone' && role === 'runner') {
          if (c.object && c.took && !c.gave) toStep('back');
          else toEnd('caught-up-and-gone');
          return true;
        }
        if (thief && st === 'done' && c.took && !c.gave && c.step !== 'end') { toEnd(`dropped:${c.object}`); return true; }
        if (c.step === 'end' && st === 'done') {
          c.done.add(pet);
          if (c.done.size === 2) close();
          return true;
        }
        return false;
      },
      tick() {
        if (!c) return null;
        const t = now();
        if (c.step === 'end') return t - c.stepAt >= END_MS ? close() : null;
        const cap = c.object ? STEAL_TOTAL_MS : c.head ? HEAD_TOTAL_MS : TOTAL_MS;
        if (t - c.startAt >= cap) { toEnd('cap'); return null; }
        const limit = { invite: INVITE_MS, go: GO_MS, back: backMs(), leave: LEAVE_WAIT_MS }[c.step];
        if (t - c.stepAt >= limit) toEnd(`timeout:${c.step}`);
        return null;
      },
      abort(why) {
        if (!c || c.step === 'end') return false;
        toEnd(why || 'abort');
        return true;
      },
      orderFor(pet) {
        const o = c && c.orders[pet];
        return o ? { ...o } : null;
      },
      active() {
        if (!c) return null;
        const a = { id: c.id, chaser: c.chaser, runner: c.runner, step: c.step };
        if (c.object) Object.assign(a, { object: c.object, took: c.took });
        return a;
      },
      lastEnded: () => (ended ? { ...ended } : null),
    };
  }

  root.BrambleChase = Object.freeze({
    PAIRS, STEALS, OPS, STATES, ROLES, LEAD_MS, LEAVE_MS, INVITE_MS, GO_MS, LEAVE_WAIT_MS, END_MS, TOTAL_MS, HEAD_TOTAL_MS,
    BACK_MS, SPARK_BACK_MS, CARD_BACK_MS, STEAL_TOTAL_MS, keyOf, gagOwner, sanitizeReport, pickPair, pickSteal, create,
  });

  // ---- the stage page's chase section ----

  const ROSTER = __BRAMBLE_TABLE__('roster.json');
  const HAS_CHASE = Object.freeze(Object.fromEntries(Object.entries(ROSTER.kinds).map(([k, v]) => [k, !!v.listeners.chase])));
  const KEY_GATE_S = 0.5;
  const RETRY_MS = 4000;
  const RETRIES = 2;
  const MINUTE = 60000;
  // The shorter gap of each `together` setting: the last chase is forgotten after it.
  const MEMORY_MS = Object.freeze({ sometimes: 8 * MINUTE, often: 4 * MINUTE, off: 8 * MINUTE });

  let V = null;
  let D = null;
  const K = { startAt: 0, failAt: null, last: null, retry: null, closed: 0, ids: {}, roles: {}, pairs: {} };

  const others = () => (V.plays && V.plays()) || {};
  const chillOn = () => { const c = others().chill; return !!(c && c.on); };
  const quietOn = () => { const c = others().chill; return !!(c && c.quiet); };
  const tagOn = () => { const t = others().tag; return !!(t && t.round); };
  function keyAge() {
    const L = V.last() || {};
    return fin(L.keys) ? L.keys + (V.now() - (L.keysAt || V.now())) / 1000 : null;
  }
  function together() {
    try {
      const s3 = root.BrambleSettings3d;
      return s3 && root.localStorage ? s3.read(root.localStorage).together : 'sometimes';
    } catch (e) { return 'sometimes'; }
  }

  function tell() {
    const now = V.now();
    const ended = D.lastEnded();
    for (const id of V.order()) {
      const p = V.pet(id);
      if (!p || !p.ready || !HAS_CHASE[p.kind]) continue;
      let o = D.orderFor(id);
      if (o) { K.ids[id] = o.id; K.roles[id] = o.role; }
      else if (ended && K.ids[id] === ended.id) {
        // One more end after the close, with the object, so the owner holds it again.
        o = { id: ended.id, role: K.roles[id], peer: null, op: 'end', at: now };
        if (ended.object) o.object = ended.object;
        delete K.ids[id];
      }
      if (!o) continue;
      const text = JSON.stringify(o);
      if (text === p.lastChase) continue;
      // Noted before the call: a page that answers inside it tells again
      // from here, and must find this order already sent.
      V.set(id, 'lastChase', text);
      V.call(id, 'chase', o);
    }
  }

  function closed() {
    const e = D.lastEnded();
    if (!e || e.id === K.closed) return;
    K.closed = e.id;
    V.log(`stage: chase ${e.id} closed (${e.why}) ${e.chaser} after ${e.runner}`);
    const r = K.retry;
    K.retry = null;
    if (r && typeof e.why === 'string' && e.why.startsWith('failed:') && K.failAt !== null && K.failAt - K.startAt <= RETRY_MS && r.left > 0) {
      const skip = r.skip.concat([keyOf(e.chaser, e.runner)]);
      const id = chaseNext(Math.random, { left: r.left - 1, skip });
      V.log(id ? `stage: chase ${e.id} failed at once, chase ${id} tried instead` : `stage: chase ${e.id} failed at once, no other pair to try`);
    }
  }

  function chaseStart(chaser, runner, object) {
    if (!V || D.active()) return null;
    const order = V.order();
    const a = order.includes(chaser) && V.pet(chaser);
    const b = order.includes(runner) && V.pet(runner);
    if (!a || !b || !a.ready || !b.ready || !HAS_CHASE[a.kind] || !HAS_CHASE[b.kind] || a.grab || b.grab) return null;
    if (chillOn() || tagOn() || (a.chill && a.chill.busy) || (b.chill && b.chill.busy)) return null;
    const k = keyAge();
    if (k !== null && k < KEY_GATE_S) return null;
    const id = D.start(chaser, runner, gagOwner(chaser) === 'chaser' ? chaser : runner, object || undefined);
    if (!id) return null;
    K.startAt = V.now();
    K.failAt = null;
    V.log(`stage: chase ${id} ${chaser} after ${runner}${object ? ` for ${object}` : ''}`);
    tell();
    return id;
  }

  function readyIds() {
    return V.order().filter((id) => { const p = V.pet(id); return p && p.ready && !(p.chill && p.chill.busy); });
  }
  function forgetOld() {
    if (K.last && V.now() - K.last.at >= (MEMORY_MS[together()] || MEMORY_MS.sometimes)) K.last = null;
  }

  // `only`, when given, keeps the pick to those companions (a meeting's pair).
  function chaseNext(rnd, retry, only) {
    if (!V || D.active() || chillOn() || quietOn()) return null;
    forgetOld();
    const skip = retry && Array.isArray(retry.skip) ? retry.skip : [];
    const ready = Array.isArray(only) ? readyIds().filter((id) => only.includes(id)) : readyIds();
    const pick = pickPair({ ready, last: K.last, chill: false, rnd: typeof rnd === 'function' ? rnd : Math.random, skip });
    if (!pick) return null;
    const id = chaseStart(pick.chaser, pick.runner);
    if (!id) return null;
    K.last = { id, pair: pick.key, gag: pick.gag, at: V.now() };
    K.retry = { left: retry && Number.isInteger(retry.left) ? retry.left : RETRIES, skip };
    return id;
  }

  function stealNext(rnd) {
    if (!V || D.active() || quietOn()) return null;
    forgetOld();
    if (K.last && K.last.steal) return null;
    const pick = pickSteal({ ready: readyIds(), last: K.last, chill: chillOn(), rnd: typeof rnd === 'function' ? rnd : Math.random });
    if (!pick) return null;
    const id = chaseStart(pick.owner, pick.thief, pick.object);
    if (!id) return null;
    K.last = { pair: pick.key, object: pick.object, steal: true, at: V.now() };
    return id;
  }

  function abortFor(id, why) {
    const a = D && D.active();
    if (!a || (a.chaser !== id && a.runner !== id)) return;
    D.abort(why);
    closed();
    tell();
  }

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.chase = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
      calls: Object.freeze(['chase']),
      posts: Object.freeze([]),
      fields: Object.freeze(['lastChase']),
      does: Object.freeze(['log']),
    }),
    start(view) { V = view; D = create(() => V.now()); },
    check: sanitizeReport,
    tick() {
      if (!V) return;
      const a = D.active();
      if (a && a.step !== 'end') {
        const order = V.order();
        const k = keyAge();
        for (const id of [a.chaser, a.runner]) {
          const p = V.pet(id);
          const why = !order.includes(id) ? 'put-away' : !p || !p.ready ? 'page-gone' : p.grab ? 'grab' : null;
          if (why) { D.abort(why); break; }
        }
        if (chillOn()) D.abort('chill');
        else if (tagOn()) D.abort('tagplay');
        else if (k !== null && k < KEY_GATE_S) D.abort('key');
      }
      D.tick();
      closed();
      tell();
    },
    report(id, r) {
      if (!V) return;
      if (D.report(id, r) && r[2] === 'failed') K.failAt = V.now();
      closed();
      tell();
    },
    abortFor,
    // A key pressed no earlier than half a second before the chase began stops it.
    keyPressed(t) {
      const a = D && D.active();
      if (!a || !fin(t) || t < K.startAt - KEY_GATE_S * 1000) return;
      D.abort('key');
      closed();
      tell();
    },
    chaseStart,
    chaseNext,
    stealNext,
    state: () => {
      const a = D && D.active();
      const last = K.last ? { pair: K.last.pair, gag: K.last.gag || null, at: K.last.at } : null;
      return a ? { running: true, ...a, last } : { running: false, last };
    },
  });
})(typeof window !== 'undefined' ? window : globalThis);

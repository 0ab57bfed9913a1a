// Tilt Run's rules: the course made from a seed alone, and a run advanced in fixed
// steps of simulated time. Pure: no clock, no drawing, no page; the same seed and
// the same tilts always give the same run.
(function (global) {
  'use strict';

  const STEP_SECONDS = 1 / 120;
  const STEP_MILLISECONDS = 1000 / 120;
  const FALL_PENALTY_MILLISECONDS = 2000;
  const TOKEN_BONUS_MILLISECONDS = 1000;
  const ACCELERATION = 9;      // course tiles per second squared at a tilt of 1 g
  const DAMPING = 1.6;         // per second
  const TOP_SPEED = 4.5;       // tiles per second
  const CHECKPOINT_EVERY = 6;  // tiles
  const TOKEN_REACH = 0.32;    // tiles from a token's centre

  // A small deterministic generator (mulberry32) on the seed's 32 bits.
  function generator(seed) {
    let state = seed >>> 0;
    return function () {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // A path of unit tiles from (0, 0) upwards, wandering sideways: never back on
  // itself, never more than four tiles off the middle.
  function createCourse(seed) {
    const next = generator(seed);
    const length = 20 + Math.floor(next() * 8);
    const tiles = [{ x: 0, y: 0 }];
    let x = 0;
    let y = 0;
    let lastSideways = 0;
    while (tiles.length < length) {
      const roll = next();
      let dx = 0;
      if (tiles.length > 2 && tiles.length < length - 2) {
        if (roll < 0.22 && lastSideways !== 1 && x > -4) dx = -1;
        else if (roll < 0.44 && lastSideways !== -1 && x < 4) dx = 1;
      }
      if (dx !== 0) {
        x += dx;
      } else {
        y += 1;
      }
      lastSideways = dx;
      tiles.push({ x: x, y: y });
    }
    const checkpoints = [];
    for (let i = 0; i < length - 1; i += CHECKPOINT_EVERY) checkpoints.push(i);
    const tokens = [];
    for (let i = 2; i < length - 1; ++i) {
      if (next() < 0.22) tokens.push(i);
    }
    return { seed: seed, tiles: tiles, checkpoints: checkpoints, tokens: tokens, goal: length - 1 };
  }

  function newRun(course) {
    return {
      course: course,
      x: 0, y: 0, vx: 0, vy: 0,
      running: false,
      finished: false,
      steps: 0,
      elapsedMilliseconds: 0,
      checkpoint: 0,
      taken: [],
      falls: 0,
    };
  }

  function place(run, tileIndex) {
    const tile = run.course.tiles[tileIndex];
    run.x = tile.x;
    run.y = tile.y;
    run.vx = 0;
    run.vy = 0;
  }

  // Back to the first tile with the clock at zero; `running` says whether the run is on.
  function restart(run, running) {
    place(run, 0);
    run.running = running;
    run.finished = false;
    run.steps = 0;
    run.elapsedMilliseconds = 0;
    run.checkpoint = 0;
    run.taken = [];
    run.falls = 0;
  }

  function tileUnder(run) {
    const tiles = run.course.tiles;
    for (let i = tiles.length - 1; i >= 0; --i) {
      if (Math.abs(run.x - tiles[i].x) <= 0.5 && Math.abs(run.y - tiles[i].y) <= 0.5) return i;
    }
    return -1;
  }

  function finite(value) {
    return typeof value === 'number' && isFinite(value) ? value : 0;
  }

  // One fixed step with the tilt in g; returns what happened: "fall", "token", "finish".
  function step(run, tiltX, tiltY) {
    if (!run.running) return [];
    const events = [];
    const ax = Math.max(-1, Math.min(1, finite(tiltX))) * ACCELERATION;
    const ay = Math.max(-1, Math.min(1, finite(tiltY))) * ACCELERATION;
    run.steps += 1;
    run.elapsedMilliseconds += STEP_MILLISECONDS;
    const keep = Math.max(0, 1 - DAMPING * STEP_SECONDS);
    run.vx = (run.vx + ax * STEP_SECONDS) * keep;
    run.vy = (run.vy + ay * STEP_SECONDS) * keep;
    const speed = Math.hypot(run.vx, run.vy);
    if (speed > TOP_SPEED) {
      run.vx *= TOP_SPEED / speed;
      run.vy *= TOP_SPEED / speed;
    }
    run.x += run.vx * STEP_SECONDS;
    run.y += run.vy * STEP_SECONDS;

    const tile = tileUnder(run);
    if (tile < 0) {
      fall(run);
      events.push('fall');
      return events;
    }
    if (run.course.checkpoints.indexOf(tile) >= 0 && tile > run.checkpoint) run.checkpoint = tile;
    for (const token of run.course.tokens) {
      if (run.taken.indexOf(token) >= 0) continue;
      const where = run.course.tiles[token];
      if (Math.hypot(run.x - where.x, run.y - where.y) <= TOKEN_REACH) {
        takeToken(run, token);
        events.push('token');
      }
    }
    if (tile === run.course.goal) {
      run.running = false;
      run.finished = true;
      events.push('finish');
    }
    return events;
  }

  // Back to the latest checkpoint with the penalty on the clock.
  function fall(run) {
    place(run, run.checkpoint);
    run.falls += 1;
    run.elapsedMilliseconds += FALL_PENALTY_MILLISECONDS;
  }

  // The bonus comes off the clock, which never goes below zero.
  function takeToken(run, token) {
    run.taken.push(token);
    run.elapsedMilliseconds = Math.max(0, run.elapsedMilliseconds - TOKEN_BONUS_MILLISECONDS);
  }

  global.TiltRunRules = Object.freeze({
    STEP_SECONDS: STEP_SECONDS,
    FALL_PENALTY_MILLISECONDS: FALL_PENALTY_MILLISECONDS,
    TOKEN_BONUS_MILLISECONDS: TOKEN_BONUS_MILLISECONDS,
    createCourse: createCourse,
    newRun: newRun,
    restart: restart,
    step: step,
    fall: fall,
    takeToken: takeToken,
    tileUnder: tileUnder,
  });
})(window);

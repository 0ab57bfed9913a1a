// The Tilt Run page: the object `window.joyHarborGame` the application drives, the
// real-time loop that feeds fixed steps to the rules, the drawing, and the messages
// posted to the "gyroGame" handler. Frames are asked for only while a run is on, or
// once when what is shown changes; a hidden page gets none, so it costs nothing.
(function () {
  'use strict';

  const Rules = window.TiltRunRules;
  const canvas = document.getElementById('course');
  const clock = document.getElementById('clock');
  const bestText = document.getElementById('best');
  const startButton = document.getElementById('start');
  const context = canvas.getContext('2d');

  let course = Rules.createCourse(8127);
  let run = Rules.newRun(course);
  Rules.restart(run, false);
  let tiltX = 0;
  let tiltY = 0;
  let best = 0;
  let startEnabled = true;
  let last = 0;
  let budget = 0;
  let frameAsked = false;
  let frames = 0;  // drawn so far, for whoever watches the page

  function post(body) {
    try {
      window.webkit.messageHandlers.gyroGame.postMessage(body);
    } catch (e) {
      // No application around the page: nothing to tell.
    }
  }

  function number(value, fallback) {
    const n = Number(value);
    return isFinite(n) ? n : fallback;
  }

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  function formatted(milliseconds) {
    const hundredths = Math.trunc(milliseconds / 10);
    const minutes = Math.trunc(hundredths / 6000);
    const seconds = Math.trunc(hundredths / 100) - 60 * minutes;
    return two(minutes) + ':' + two(seconds) + '.' + two(hundredths % 100);
  }

  function useCourse(seed) {
    const value = Math.trunc(number(seed, course.seed));
    if (value !== course.seed) course = Rules.createCourse(value);
    run = Rules.newRun(course);
  }

  // One frame, drawn when the page is next painted; a run asks for the one after.
  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(frame);
  }

  function frame(now) {
    frameAsked = false;
    if (run.running) {
      // A page that was held up (or hidden) catches up a quarter of a second at most.
      budget += Math.min(250, Math.max(0, now - last));
      while (run.running && budget >= Rules.STEP_SECONDS * 1000) {
        budget -= Rules.STEP_SECONDS * 1000;
        for (const event of Rules.step(run, tiltX, tiltY)) {
          if (event === 'finish') post({ type: 'finish', elapsedMilliseconds: Math.round(run.elapsedMilliseconds) });
          else post({ type: event });
        }
      }
    }
    last = now;
    draw();
    if (run.running) askFrame();
  }

  // A run's clock starts at the next frame, not at the last one drawn.
  function beginRun() {
    budget = 0;
    last = performance.now();
    askFrame();
  }

  function draw() {
    frames += 1;
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    }
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, width, height);
    const size = Math.max(24, Math.min(width, height) / 6.5);
    // The course scrolls under the ball; up the course is up the screen.
    const toX = function (x) { return width / 2 + (x - run.x) * size; };
    const toY = function (y) { return height * 0.7 - (y - run.y) * size; };

    // Floating: every tile casts a soft shadow below it.
    context.save();
    context.shadowColor = 'rgba(20, 40, 90, 0.22)';
    context.shadowBlur = size * 0.25;
    context.shadowOffsetY = size * 0.12;

    course.tiles.forEach(function (tile, index) {
      let colour = '#b4c8ec';
      if (index === course.goal) colour = '#5ed47f';
      else if (course.checkpoints.indexOf(index) >= 0) colour = '#8c9bf0';
      context.fillStyle = colour;
      context.beginPath();
      const inset = size * 0.04;
      context.roundRect(toX(tile.x) - size / 2 + inset, toY(tile.y) - size / 2 + inset, size - 2 * inset,
                        size - 2 * inset, size * 0.18);
      context.fill();
    });
    context.restore();
    course.tokens.forEach(function (token) {
      if (run.taken.indexOf(token) >= 0) return;
      const tile = course.tiles[token];
      context.fillStyle = '#ffcc00';
      context.beginPath();
      context.arc(toX(tile.x), toY(tile.y), size * 0.16, 0, Math.PI * 2);
      context.fill();
    });
    context.fillStyle = '#1c1c1e';
    context.beginPath();
    context.arc(toX(run.x), toY(run.y), size * 0.2, 0, Math.PI * 2);
    context.fill();

    clock.textContent = formatted(run.elapsedMilliseconds);
    bestText.textContent = best > 0 ? 'Best ' + formatted(best) : 'No best yet';
    startButton.hidden = run.running;
    startButton.disabled = !startEnabled;
  }

  // Only asks: the application decides whether a run starts.
  startButton.addEventListener('click', function () { post({ type: 'start' }); });

  window.joyHarborGame = Object.freeze({
    setMotion: function (x, y) {
      tiltX = number(x, 0);
      tiltY = number(y, 0);
    },
    setCourse: function (seed) {
      useCourse(seed);
      Rules.restart(run, false);
      askFrame();
    },
    setBest: function (milliseconds) {
      const value = Math.max(0, number(milliseconds, 0));
      if (value === best) return;
      best = value;
      askFrame();
    },
    // Without motion no run can start: the button says so by being off.
    setStartEnabled: function (enabled) {
      if (!!enabled === startEnabled) return;
      startEnabled = !!enabled;
      askFrame();
    },
    start: function (seed, milliseconds) {
      useCourse(seed);
      this.setBest(milliseconds);
      Rules.restart(run, true);
      beginRun();
    },
    reset: function () {
      Rules.restart(run, run.running);
      if (run.running) beginRun();
      else askFrame();
    },
    stop: function () {
      Rules.restart(run, false);
      askFrame();
    },
    // What the run is at, for whoever watches the page.
    state: function () {
      const tile = Rules.tileUnder(run);
      const next = course.tiles[Math.min(course.goal, Math.max(0, tile) + 1)];
      return {
        seed: course.seed, best: best, running: run.running, finished: run.finished,
        elapsedMilliseconds: run.elapsedMilliseconds, x: run.x, y: run.y, vx: run.vx, vy: run.vy,
        tile: tile, nextX: next.x, nextY: next.y, falls: run.falls, tokens: run.taken.length,
        frames: frames, framePending: frameAsked, startEnabled: startEnabled,
      };
    },
  });

  // A new size needs one frame; a page shown again repaints what it had.
  window.addEventListener('resize', askFrame);
  askFrame();
  post({ type: 'ready' });
})();

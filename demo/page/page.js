// The demo's results page. Reads demoResults (results.js, written by
// demo_results while the demo runs) and shows the summary, the depth error
// over time, the control component's timeline and one card per job. Each
// job's cloud is loaded on demand from its cloud.js (the PLY text) and shown
// with three.js; one 3D view is live at a time. Texts from the files are
// set as text, never as markup.
'use strict';

(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const JUDGEMENTS = ['completed', 'failed', 'timeout'];
  const MODE_COLOURS = { camera: '#5dade2', capture: '#af7ac5', cloud: '#48c9b0', storeddata: '#aab7b8' };
  const JUDGEMENT_COLOURS = { completed: '#2e8b57', failed: '#c0392b', timeout: '#d68910', open: '#7f8c8d' };
  const CREATION_COLOUR = '#5d6d7e', REQUEST_COLOUR = '#1f2d3d', RESEND_COLOUR = '#af7ac5';
  const BACKUP_COLOUR = '#6c3483', UNANSWERED_COLOUR = '#c0392b';

  const data = window.demoResults;
  if (!data) {
    return;
  }
  const jobs = [];
  for (const text of data.jobs) {
    try {
      jobs.push(JSON.parse(text));
    } catch (e) {
      console.warn('a job summary that is no JSON was skipped');
    }
  }
  const events = data.events.map(([t, kind, detail]) => ({ t, kind, detail }));
  const t0 = data.started;
  const t1 = Math.max(data.updated, ...events.map((e) => e.t));

  function element(tag, attrs, text) {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      node.setAttribute(k, v);
    }
    if (text !== undefined) {
      node.textContent = text;
    }
    return node;
  }

  function svgElement(tag, attrs, title) {
    const node = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      node.setAttribute(k, v);
    }
    if (title) {
      const t = document.createElementNS(SVG, 'title');
      t.textContent = title;
      node.appendChild(t);
    }
    return node;
  }

  const seconds = (t) => (t - t0).toFixed(2) + ' s';
  const percent = (f) => (100 * f).toFixed(2) + ' %';
  const jobFolder = (n) => 'job-' + String(n).padStart(4, '0');

  // Each job is tied to the last request or re-send written before the
  // provider took its pairs (a pair waiting in the provider's input is
  // replaced by a newer one), and to the judgement after it. SLACK covers
  // the line coming a moment after the pairs were written.
  const SLACK = 0.1;
  function linkJobs() {
    const triggers = events.filter((e) => e.kind === 'request' || e.kind === 'resend');
    for (const job of jobs) {
      const before = triggers.filter((e) => e.t <= job.received_unix_s + SLACK);
      const trigger = before.length ? before[before.length - 1] : null;
      job.trigger = trigger;
      job.judgement = null;
      if (trigger) {
        // In the order of the lines: a re-send follows the judgement of the
        // job before in the same cycle, often within the same millisecond.
        const end = events.slice(events.indexOf(trigger) + 1).find((e) =>
          JUDGEMENTS.includes(e.kind) || e.kind === 'request' || e.kind === 'resend');
        job.judgement = end && JUDGEMENTS.includes(end.kind) ? end : null;
      }
    }
  }

  // While the demo runs the page follows it: it reloads itself every
  // FOLLOW_MS (the browser keeps the scroll position) until the box is
  // cleared or a 3D view is opened or turned by hand, which the reload would
  // undo.
  const FOLLOW_MS = 3000;
  let follow = null;

  function showStatus() {
    const updated = new Date(data.updated * 1000).toLocaleTimeString();
    const status = document.getElementById('status');
    status.textContent = data.running
      ? 'The demo is running (data of ' + updated + '). '
      : 'The demo ended at ' + updated + ', after ' + (data.updated - t0).toFixed(1) + ' s.';
    if (!data.running) {
      return;
    }
    const label = element('label');
    follow = element('input', { type: 'checkbox' });
    follow.checked = sessionStorage.getItem('demoFollow') !== 'no';
    follow.addEventListener('change', () => sessionStorage.setItem('demoFollow', follow.checked ? 'yes' : 'no'));
    label.appendChild(follow);
    label.appendChild(document.createTextNode(' follow the run (reload every ' + FOLLOW_MS / 1000 + ' s)'));
    status.appendChild(label);
    setTimeout(() => {
      if (follow.checked) {
        location.reload();
      }
    }, FOLLOW_MS);
  }

  function stopFollowing() {
    if (follow && follow.checked) {
      follow.checked = false;
      sessionStorage.setItem('demoFollow', 'no');
    }
  }

  function showSummary() {
    const count = (kind) => events.filter((e) => e.kind === kind).length;
    const errors = jobs.filter((j) => j.depth_error).map((j) => j.depth_error.median_rel).sort((a, b) => a - b);
    const figures = [
      [jobs.length, 'jobs run by the provider'],
      [count('completed'), 'judged completed'],
      [count('failed'), 'judged failed'],
      [count('timeout'), 'timed out'],
      [count('request'), 'requests'],
      [count('backup'), 'backups'],
      [count('resend'), 're-sends'],
      [errors.length ? percent(errors[Math.floor(errors.length / 2)]) : '–', 'median depth error'],
    ];
    const box = document.getElementById('summary');
    for (const [value, label] of figures) {
      const f = element('div', { class: 'figure' });
      f.appendChild(element('b', {}, String(value)));
      f.appendChild(element('span', {}, label));
      box.appendChild(f);
    }
  }

  // x from the start of the demo to its last line, over width pixels.
  function timeScale(left, width) {
    const span = Math.max(t1 - t0, 1);
    return (t) => left + ((t - t0) / span) * width;
  }

  function timeAxis(svg, x, y, width) {
    const span = t1 - t0;
    const step = span > 60 ? 10 : span > 20 ? 5 : span > 8 ? 2 : 1;
    for (let s = 0; s <= span; s += step) {
      svg.appendChild(svgElement('line', { x1: x(t0 + s), x2: x(t0 + s), y1: y, y2: y + 4, stroke: '#8895a0' }));
      const label = svgElement('text', { x: x(t0 + s), y: y + 15, 'text-anchor': 'middle' });
      label.textContent = s + ' s';
      svg.appendChild(label);
    }
    svg.appendChild(svgElement('line', { x1: x(t0), x2: x(t0) + width, y1: y, y2: y, stroke: '#8895a0' }));
  }

  // Two small plots over one time axis, each series with its own unit: the
  // median relative error in %, the mean absolute error in cm, each from 0
  // to a little above its largest value.
  function showErrorPlot() {
    const measured = jobs.filter((j) => j.depth_error);
    const box = document.getElementById('error-plot');
    if (!measured.length) {
      box.appendChild(element('p', { class: 'note' }, 'No job with a known true depth yet.'));
      return;
    }
    const series = [
      { name: 'median error', unit: '%', colour: '#2874a6', value: (j) => 100 * j.depth_error.median_rel },
      { name: 'mean error', unit: 'cm', colour: '#ca6f1e', value: (j) => 100 * j.depth_error.mean_abs_m },
    ];
    const W = 1000, left = 70, plotW = W - left - 20, title = 16, plotH = 60, gap = 14;
    const bandH = title + plotH + gap;
    const H = series.length * bandH + 18;
    const svg = svgElement('svg', { viewBox: '0 0 ' + W + ' ' + H, role: 'img' });
    const x = timeScale(left, plotW);
    series.forEach((s, i) => {
      const top = i * bandH + title;
      const top_value = Math.max(...measured.map(s.value)) * 1.15 || 1;
      const y = (v) => top + plotH - (v / top_value) * plotH;
      const legend = svgElement('text', { class: 'legend', x: left, y: top - 4, fill: s.colour });
      legend.textContent = s.name + ' (' + s.unit + ')';
      svg.appendChild(legend);
      for (const v of [0, top_value / 2, top_value]) {
        svg.appendChild(svgElement('line', { x1: left, x2: left + plotW, y1: y(v), y2: y(v), stroke: '#e5e8eb' }));
        const label = svgElement('text', { x: left - 6, y: y(v) + 4, 'text-anchor': 'end', fill: s.colour });
        label.textContent = v.toFixed(v < 10 ? 2 : 1) + ' ' + s.unit;
        svg.appendChild(label);
      }
      svg.appendChild(svgElement('line', { x1: left, x2: left, y1: top, y2: top + plotH, stroke: s.colour }));
      const points = measured.map((j) => x(j.received_unix_s) + ',' + y(s.value(j))).join(' ');
      svg.appendChild(svgElement('polyline', { points, fill: 'none', stroke: s.colour, 'stroke-width': 1.5 }));
      for (const j of measured) {
        svg.appendChild(svgElement('circle', { cx: x(j.received_unix_s), cy: y(s.value(j)), r: 3, fill: s.colour },
          'job ' + j.job + ' at ' + seconds(j.received_unix_s) + ': ' + s.name + ' ' + s.value(j).toFixed(2) + ' ' + s.unit));
      }
    });
    timeAxis(svg, x, (series.length - 1) * bandH + title + plotH, plotW);
    box.appendChild(svg);
  }

  // The timeline's colours, named: one swatch per mode, creation on, each
  // kind of judgement, and the marks.
  function timelineKey() {
    const key = element('div', { class: 'key', id: 'timeline-key' });
    const MODE_NAMES = { camera: 'camera', capture: 'capture', cloud: 'cloud', storeddata: 'stored data' };
    const entries = [
      ...Object.entries(MODE_COLOURS).map(([mode, colour]) => ['mode', MODE_NAMES[mode] + ' mode', colour]),
      ['creation', 'creation on (play to stop)', CREATION_COLOUR],
      ...JUDGEMENTS.map((kind) => ['wait', 'wait, judged ' + (kind === 'timeout' ? 'timed out' : kind), JUDGEMENT_COLOURS[kind]]),
      ['wait', 'wait not judged yet', JUDGEMENT_COLOURS.open],
      ['mark', '▼ request', REQUEST_COLOUR],
      ['mark', '▼ re-send of a backup', RESEND_COLOUR],
      ['tick', 'backup taken', BACKUP_COLOUR],
      ['tick', 'poll without answer', UNANSWERED_COLOUR],
    ];
    for (const [kind, text, colour] of entries) {
      const item = element('span', { class: 'key-item', 'data-kind': kind });
      if (kind === 'mark') {
        item.appendChild(element('span', { class: 'key-mark', style: 'color: ' + colour }, text.slice(0, 1)));
        item.appendChild(document.createTextNode(text.slice(1)));
      } else {
        item.appendChild(element('span', { class: 'key-swatch ' + kind, style: 'background: ' + colour }));
        item.appendChild(document.createTextNode(text));
      }
      key.appendChild(item);
    }
    return key;
  }

  function showTimeline() {
    const rows = ['mode', 'creation', 'waits', 'backups', 'unanswered'];
    const W = 1000, left = 90, plotW = W - left - 20, rowH = 24, top = 6;
    const H = top + rows.length * rowH + 24;
    const svg = svgElement('svg', { viewBox: '0 0 ' + W + ' ' + H, role: 'img' });
    const x = timeScale(left, plotW);
    const rowY = (name) => top + rows.indexOf(name) * rowH;
    rows.forEach((name) => {
      const label = svgElement('text', { x: 4, y: rowY(name) + 15 });
      label.textContent = name === 'unanswered' ? 'no answer' : name;
      svg.appendChild(label);
    });
    const bar = (row, from, to, colour, title) =>
      svg.appendChild(svgElement('rect', {
        x: x(from), y: rowY(row) + 3, width: Math.max(x(to) - x(from), 1.5), height: rowH - 8, fill: colour, rx: 2,
      }, title));
    const tick = (row, t, colour, title) =>
      svg.appendChild(svgElement('rect', { x: x(t) - 1.5, y: rowY(row) + 3, width: 3, height: rowH - 8, fill: colour }, title));

    // Mode and creation: spans between their changes.
    let mode = 'camera', modeFrom = t0, enabled = null;
    for (const e of events) {
      if (e.kind === 'mode') {
        bar('mode', modeFrom, e.t, MODE_COLOURS[mode], mode + ' mode from ' + seconds(modeFrom));
        mode = e.detail;
        modeFrom = e.t;
      } else if (e.kind === 'enable' && enabled === null) {
        enabled = e.t;
      } else if (e.kind === 'disable' && enabled !== null) {
        bar('creation', enabled, e.t, CREATION_COLOUR, 'creation on from ' + seconds(enabled) + ' to ' + seconds(e.t));
        enabled = null;
      }
    }
    bar('mode', modeFrom, t1, MODE_COLOURS[mode], mode + ' mode from ' + seconds(modeFrom));
    if (enabled !== null) {
      bar('creation', enabled, t1, CREATION_COLOUR, 'creation on from ' + seconds(enabled));
    }

    // Waits: from a request or re-send to the judgement that ends it.
    let wait = null;
    for (const e of events) {
      if (e.kind === 'request' || e.kind === 'resend') {
        wait = e;
      } else if (JUDGEMENTS.includes(e.kind) && wait) {
        const what = (wait.kind === 'resend' ? 're-sent ' : '') + wait.detail + ' set';
        bar('waits', wait.t, e.t, JUDGEMENT_COLOURS[e.kind],
          what + ': ' + seconds(wait.t) + ' to ' + seconds(e.t) + ', ' + e.kind);
        wait = null;
      } else if (e.kind === 'backup') {
        tick('backups', e.t, BACKUP_COLOUR, e.detail + ' set backed up at ' + seconds(e.t));
      } else if (e.kind === 'unanswered') {
        tick('unanswered', e.t, UNANSWERED_COLOUR, 'poll without answer (' + e.detail + ') at ' + seconds(e.t));
      }
    }
    if (wait) {
      bar('waits', wait.t, t1, JUDGEMENT_COLOURS.open, wait.detail + ' set: waiting since ' + seconds(wait.t));
    }
    for (const e of events.filter((e) => e.kind === 'request' || e.kind === 'resend')) {
      svg.appendChild(svgElement('path', {
        d: 'M' + x(e.t) + ' ' + (rowY('waits') + 1) + ' l-4 -5 h8 z', fill: e.kind === 'resend' ? RESEND_COLOUR : REQUEST_COLOUR,
      }, (e.kind === 'resend' ? 're-send' : 'request') + ' (' + e.detail + ') at ' + seconds(e.t)));
    }
    timeAxis(svg, x, top + rows.length * rowH, plotW);
    document.getElementById('timeline').append(svg, timelineKey());
  }

  // The one live 3D view.
  let live = null;
  const clouds = {};
  const waiting = {};

  window.demoCloud = function (job, text) {
    clouds[job] = text;
    if (waiting[job]) {
      waiting[job].forEach((f) => f());
      delete waiting[job];
    }
  };

  function loadCloud(job, done, failed) {
    if (clouds[job] !== undefined) {
      done();
      return;
    }
    (waiting[job] = waiting[job] || []).push(done);
    const script = element('script', { src: jobFolder(job) + '/cloud.js' });
    script.onerror = failed;
    document.body.appendChild(script);
  }

  function closeViewer() {
    if (!live) {
      return;
    }
    live.controls.dispose();
    live.geometry.dispose();
    live.renderer.dispose();
    live.box.replaceChildren(live.button);
    live = null;
  }

  // Seen from the centre camera itself the cloud looks like a flat photo;
  // the first view is turned FIRST_TURN about the vertical through the
  // cloud's centre, raised a little and moved back, so that its depth shows.
  const FIRST_TURN = 30 * Math.PI / 180, FIRST_RAISE = 12 * Math.PI / 180;
  function firstViewpoint(centre) {
    const camera = new THREE.Vector3(0, 0, 0.2);
    const offset = camera.sub(centre);
    offset.applyAxisAngle(new THREE.Vector3(1, 0, 0), -FIRST_RAISE);
    offset.applyAxisAngle(new THREE.Vector3(0, 1, 0), FIRST_TURN);
    return offset.multiplyScalar(1.15).add(centre);
  }

  function openViewer(job, box, button) {
    if (typeof THREE === 'undefined' || !THREE.PLYLoader || !THREE.OrbitControls) {
      box.replaceChildren(element('p', { class: 'note' }, 'No 3D view: three.js is not installed. tools/setup.sh fetches it from the npm registry and said why it could not; ' +
        'once the registry can be reached (behind a proxy: set https_proxy), run tools/setup.sh, then tools/demo.sh again.'));
      return;
    }
    closeViewer();
    box.replaceChildren(element('p', { class: 'note' }, 'Loading the cloud…'));
    loadCloud(job.job, () => {
      const geometry = new THREE.PLYLoader().parse(clouds[job.job]);
      // The cloud is in the camera's frame (y down, z forward); three.js
      // looks along -z with y up.
      geometry.rotateX(Math.PI);
      geometry.computeBoundingSphere();
      const centre = geometry.boundingSphere.center;
      const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
      renderer.setPixelRatio(window.devicePixelRatio || 1);
      const scene = new THREE.Scene();
      scene.background = new THREE.Color(0x14181c);
      scene.add(new THREE.Points(geometry, new THREE.PointsMaterial({ size: 0.022, vertexColors: true })));
      const camera = new THREE.PerspectiveCamera(50, 16 / 7, 0.05, 100);
      camera.position.copy(firstViewpoint(centre));
      const controls = new THREE.OrbitControls(camera, renderer.domElement);
      controls.target.copy(centre);
      const hint = element('p', { class: 'note' }, job.points + ' points, coloured from the centre image: drag to turn, wheel to zoom, right-drag to move.');
      box.replaceChildren(renderer.domElement, hint);
      const draw = () => {
        const w = renderer.domElement.clientWidth, h = renderer.domElement.clientHeight;
        if (renderer.domElement.width !== Math.floor(w * renderer.getPixelRatio())) {
          renderer.setSize(w, h, false);
          camera.aspect = w / h;
          camera.updateProjectionMatrix();
        }
        renderer.render(scene, camera);
      };
      controls.addEventListener('change', draw);
      controls.addEventListener('start', stopFollowing);
      controls.update();
      draw();
      live = { box, button, renderer, controls, geometry };
    }, () => box.replaceChildren(element('p', { class: 'note' }, 'The cloud of job ' + job.job + ' cannot be loaded.'), button));
  }

  function jobCard(job) {
    const card = element('article', { class: 'job', id: jobFolder(job.job) });
    const title = element('h3', {}, 'Job ' + job.job + ' ');
    const judged = job.judgement ? job.judgement.kind : job.trigger ? 'open' : null;
    if (judged) {
      title.appendChild(element('span', { class: 'badge ' + judged }, judged === 'open' ? 'not judged' : 'judged ' + judged));
    }
    card.appendChild(title);
    const how = job.trigger ? (job.trigger.kind === 'resend' ? 're-sent ' + job.trigger.detail + ' backup' : job.trigger.detail + ' set') : 'set';
    let meta = how + ', received at ' + seconds(job.received_unix_s) + ', ' + job.result + ' in ' + job.duration_s.toFixed(2) + ' s';
    if (job.judgement) {
      meta += ', judged at ' + seconds(job.judgement.t);
    }
    card.appendChild(element('p', { class: 'meta' }, meta));
    const rows = [['result', job.result + (job.error ? ': ' + job.error : '')],
      ['pixels with depth', percent(job.valid_fraction)],
      ['depth found', job.depth_min_m.toFixed(2) + ' to ' + job.depth_max_m.toFixed(2) + ' m']];
    if (job.depth_error) {
      const e = job.depth_error;
      rows.push(['depth error', percent(e.median_rel) + ' median, ' + (100 * e.mean_abs_m).toFixed(1) + ' cm mean, ' + percent(e.within_5pct) + ' within 5 %']);
      rows.push(['scene', job.scene === 'still' ? 'still' : 'seed ' + job.scene.seed + ' at ' + job.scene.time_s.toFixed(2) + ' s']);
    } else {
      rows.push(['depth error', 'unknown (no true depth for these images)']);
    }
    const table = element('table');
    for (const [k, v] of rows) {
      const tr = element('tr');
      tr.appendChild(element('td', {}, k));
      tr.appendChild(element('td', {}, v));
      table.appendChild(tr);
    }
    card.appendChild(table);
    const pictures = element('div', { class: 'pictures' });
    if (job.valid_fraction > 0) {
      for (const [file, caption] of [['pair1.png', 'pair 1: centre | left'], ['pair2.png', 'pair 2: centre | right'], ['depth.png', 'depth: near red, far blue']]) {
        const fig = element('figure');
        fig.appendChild(element('img', { src: jobFolder(job.job) + '/' + file, alt: file + ' of job ' + job.job }));
        fig.appendChild(element('figcaption', {}, caption));
        pictures.appendChild(fig);
      }
    } else {
      pictures.appendChild(element('p', { class: 'note' }, 'No pictures: the job ended before its images were matched.'));
    }
    card.appendChild(pictures);
    if (job.points > 0) {
      const box = element('div', { class: 'viewer' });
      const button = element('button', { type: 'button' }, 'Show the cloud in 3D');
      button.addEventListener('click', () => {
        stopFollowing();
        openViewer(job, box, button);
      });
      box.appendChild(button);
      card.appendChild(box);
      job.open = () => openViewer(job, box, button);
    }
    return card;
  }

  function showJobs() {
    const list = document.getElementById('jobs');
    const newest = jobs.slice().sort((a, b) => b.job - a.job);
    if (!newest.length) {
      list.appendChild(element('p', { class: 'note' }, 'No job yet.'));
    }
    for (const job of newest) {
      list.appendChild(jobCard(job));
    }
    const first = newest.find((j) => j.open);
    if (first) {
      first.open();
    }
  }

  linkJobs();
  showStatus();
  showSummary();
  showErrorPlot();
  showTimeline();
  showJobs();
})();

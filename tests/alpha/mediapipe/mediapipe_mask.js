#!/usr/bin/env node
// The reference masks: MediaPipe's own selfie segmentation runtime (the npm package's
// JavaScript and WebAssembly) run in Debian's headless Chromium, driven by playwright-core.
// Everything is served from local files on 127.0.0.1; the browser reaches nothing else.
//
//   node mediapipe_mask.js --model general|landscape --package DIR --modules DIR
//                          --out DIR picture.png...
//
// --package is the unpacked npm package (selfie_segmentation.js and its wasm), --modules the
// node_modules folder holding playwright-core. Each picture's mask is written, at the picture's
// size, as an 8-bit grey PNG named after the picture into --out.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');

function usage(message) {
  if (message) process.stderr.write('mediapipe_mask: ' + message + '\n');
  process.stderr.write(
      'usage: mediapipe_mask.js --model general|landscape --package DIR --modules DIR ' +
      '--out DIR picture.png...\n');
  process.exit(2);
}

function parseArguments(argv) {
  const options = {model: null, packageDir: null, modules: null, out: null, pictures: []};
  const named = {'--model': 'model', '--package': 'packageDir', '--modules': 'modules',
                 '--out': 'out'};
  for (let i = 0; i < argv.length; ++i) {
    const key = named[argv[i]];
    if (key) {
      if (i + 1 >= argv.length) usage(argv[i] + ' needs a value');
      options[key] = argv[++i];
    } else if (argv[i].startsWith('--')) {
      usage('unknown option ' + argv[i]);
    } else {
      options.pictures.push(argv[i]);
    }
  }
  if (options.model !== 'general' && options.model !== 'landscape') {
    usage('--model is general or landscape');
  }
  for (const key of ['packageDir', 'modules', 'out']) {
    if (!options[key]) usage('missing --' + (key === 'packageDir' ? 'package' : key));
  }
  if (options.pictures.length === 0) usage('no pictures');
  const names = new Set();
  for (const p of options.pictures) {
    const name = path.basename(p);
    if (names.has(name)) usage('two pictures are named ' + name);
    names.add(name);
  }
  return options;
}

// An 8-bit greyscale PNG: signature, IHDR, one IDAT of filter-0 rows, IEND.
function greyPng(width, height, grey) {
  const chunk = (type, body) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, 'ascii'), body]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(typed) >>> 0);
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bit depth
  header[9] = 0;  // greyscale
  const rows = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; ++y) {
    grey.copy(rows, y * (width + 1) + 1, y * width, (y + 1) * width);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Serves the page, the package's files under /mediapipe/ and the pictures under /picture/N, from
// a fixed table of files: no request path reaches the file system.
function startServer(options) {
  const files = new Map();
  files.set('/', {file: path.join(__dirname, 'page.html'), type: 'text/html'});
  const types = {'.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.tflite': 'application/octet-stream', '.binarypb': 'application/octet-stream',
                 '.data': 'application/octet-stream'};
  for (const name of fs.readdirSync(options.packageDir)) {
    const type = types[path.extname(name)];
    if (type) files.set('/mediapipe/' + name, {file: path.join(options.packageDir, name), type});
  }
  options.pictures.forEach((p, i) => files.set('/picture/' + i, {file: p, type: 'image/png'}));
  const server = http.createServer((request, response) => {
    const entry = files.get(new URL(request.url, 'http://127.0.0.1').pathname);
    if (!entry) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': entry.type, 'Cache-Control': 'no-store'});
    fs.createReadStream(entry.file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], {encoding: 'utf8'}).trim();
    } catch (e) {
      // try the next name
    }
  }
  return null;
}

// Which channel carries the mask: the one that varies, alpha first. The solution's mask comes
// premultiplied (red and alpha both the mask), and reading it back unpremultiplies it, which leaves
// the red channel 255 wherever the mask is above 0: only alpha keeps the values.
function maskChannel(result) {
  for (const c of [3, 0, 1, 2]) {
    if (result.max[c] > result.min[c]) return c;
  }
  return 3;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  for (const p of options.pictures) {
    if (!fs.existsSync(p)) usage('no picture ' + p);
  }
  if (!fs.existsSync(path.join(options.packageDir, 'selfie_segmentation.js'))) {
    usage('no selfie_segmentation.js in ' + options.packageDir);
  }
  const chromium = findChromium();
  if (!chromium) {
    process.stderr.write(
        'mediapipe_mask: chromium is not on PATH (scripts/setup.sh installs it)\n');
    process.exit(1);
  }
  const playwright = require(path.join(path.resolve(options.modules), 'playwright-core'));
  const launcher = playwright.chromium;
  fs.mkdirSync(options.out, {recursive: true});

  const server = await startServer(options);
  const port = server.address().port;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zul-mediapipe-'));
  let context = null;
  try {
    const args = ['--headless=new', '--disable-gpu', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--no-first-run'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    context = await launcher.launchPersistentContext(profile, {
      executablePath: chromium,
      headless: true,
      args,
      ignoreDefaultArgs: ['--headless'],
    });
    const page = context.pages()[0] || await context.newPage();
    // Nothing but this machine's server: any other request fails.
    await page.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === '127.0.0.1' && url.port === String(port)) return route.continue();
      return route.abort();
    });
    const messages = [];
    page.on('console', (m) => messages.push(m.type() + ': ' + m.text()));
    page.on('pageerror', (e) => messages.push('page error: ' + e.message));
    await page.goto('http://127.0.0.1:' + port + '/');
    await page.evaluate((m) => startSolution(m), options.model === 'general' ? 0 : 1);
    for (let i = 0; i < options.pictures.length; ++i) {
      const result = await page.evaluate((url) => segment(url), '/picture/' + i);
      const rgba = Buffer.from(result.rgba, 'base64');
      const channel = maskChannel(result);
      const grey = Buffer.alloc(result.width * result.height);
      for (let j = 0; j < grey.length; ++j) grey[j] = rgba[4 * j + channel];
      const name = path.basename(options.pictures[i]).replace(/\.[^.]*$/, '') + '.png';
      fs.writeFileSync(path.join(options.out, name), greyPng(result.width, result.height, grey));
      process.stdout.write(
          `${name}: ${result.width}x${result.height}, mask ${result.maskWidth}x` +
          `${result.maskHeight}, channel ${'RGBA'[channel]} in ` +
          `${result.min[channel]}..${result.max[channel]}\n`);
    }
    if (process.env.ZUL_MEDIAPIPE_VERBOSE) {
      for (const m of messages) process.stderr.write(m + '\n');
    }
  } finally {
    if (context) await context.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((e) => {
  process.stderr.write('mediapipe_mask: ' + (e && e.stack ? e.stack : e) + '\n');
  process.exit(1);
});

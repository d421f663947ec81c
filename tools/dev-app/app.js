// The development app's one page: it calls what the client offers a page and shows the answers.
// Every text that comes from the client or from a fetched note is set as text, never as markup.
'use strict';

const $ = (id) => document.getElementById(id);

// Each thing the page shows also goes to the development server, which prints it in the terminal
// that started it.
function record(what, detail) {
  fetch('/log', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ what, ...detail }),
  }).catch(() => {});
}

// A rejected call carries the client's error text; anything else is shown as it came.
const errorText = (error) => (typeof error === 'string' ? error : JSON.stringify(error));

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

// Bytes that a Base64 text of RFC 4648 with "=" padding decodes to.
function decodedSize(base64) {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return (base64.length / 4) * 3 - padding;
}

async function showRuntimeInfo(ipc) {
  const out = $('runtime-info');
  try {
    const info = await ipc.invoke('desktop_runtime_info');
    out.textContent = JSON.stringify(info, null, 2);
    out.className = '';
    record('runtime-info', { ok: true, shown: out.textContent, value: info });
  } catch (error) {
    out.textContent = errorText(error);
    out.className = 'error';
    record('runtime-info', { ok: false, shown: out.textContent });
  }
}

async function showDroppedImage(ipc, path) {
  const item = element('li');
  $('images').prepend(item);
  try {
    const image = await ipc.invoke('read_dropped_image', { path });
    const size = decodedSize(image.data_base64);
    const img = element('img');
    img.alt = image.name;
    img.src = 'data:' + image.content_type + ';base64,' + image.data_base64;
    const facts = element('div');
    facts.append(element('div', image.name), element('div', image.content_type, 'muted'),
                 element('div', size.toLocaleString('en') + ' bytes', 'muted'));
    item.append(img, facts);
    await img.decode().catch(() => {});
    record('image', {
      ok: true, path, name: image.name, content_type: image.content_type, size,
      width: img.naturalWidth, height: img.naturalHeight,
    });
  } catch (error) {
    item.append(element('div', path, 'muted'), element('div', errorText(error), 'error'));
    record('image', { ok: false, path, error: errorText(error) });
  }
}

async function showNote(ipc, input) {
  const out = $('note');
  out.replaceChildren(element('p', 'Fetching…', 'muted'));
  try {
    const note = await ipc.invoke('extract_xiaohongshu_note', { input });
    const tags = element('ul', undefined, 'hashtags');
    for (const tag of note.hashtags) tags.append(element('li', '#' + tag));
    out.replaceChildren(element('h3', note.title), element('pre', note.body), tags);
    record('note', { ok: true, title: note.title, body: note.body, hashtags: note.hashtags });
  } catch (error) {
    out.replaceChildren(element('p', errorText(error), 'error'));
    record('note', { ok: false, error: errorText(error) });
  }
}

async function checkForUpdate(ipc) {
  const out = $('update');
  out.className = 'muted';
  out.textContent = 'Checking…';
  try {
    const update = await ipc.invoke('plugin:updater|check');
    out.className = '';
    out.textContent = update === null
      ? 'No update: this is the newest version.'
      : 'Version ' + update.version + ' is available (running ' + update.current_version + ').\n' +
        (update.body || '');
    record('update', { ok: true, value: update });
  } catch (error) {
    out.className = 'error';
    out.textContent = errorText(error);
    record('update', { ok: false, error: errorText(error) });
  }
}

async function listenForDrops(ipc) {
  const zone = $('drop-zone');
  await ipc.listen('drag-enter', () => zone.classList.add('dragging'));
  await ipc.listen('drag-leave', () => zone.classList.remove('dragging'));
  await ipc.listen('drag-drop', async (event) => {
    zone.classList.remove('dragging');
    for (const path of event.payload.paths) await showDroppedImage(ipc, path);
  });
}

async function start() {
  const ipc = window.__QV_IPC__;
  const state = $('bridge-state');
  if (!ipc) {
    state.textContent = 'The client\'s bridge is missing: open this page in the development ' +
                        'build of the client (bash scripts/run --dev).';
    state.className = 'error';
    record('bridge', { ok: false });
    return;
  }
  state.textContent = 'Running inside the client at ' + location.origin + '.';
  state.className = 'muted';
  $('note-form').addEventListener('submit', (event) => {
    event.preventDefault();
    showNote(ipc, $('share-text').value);
  });
  // A paste is the usual way in: extract at once, once the pasted text is in the box.
  $('share-text').addEventListener('paste', () => {
    setTimeout(() => showNote(ipc, $('share-text').value), 0);
  });
  $('check-update').addEventListener('click', () => checkForUpdate(ipc));
  await showRuntimeInfo(ipc);
  await listenForDrops(ipc);
  record('ready', {});
}

start();

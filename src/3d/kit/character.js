// What a character module exports beside its configuration: the lists that
// say what its page is on the wire (the words it takes, the window globals
// it defines, the posts it sends), worked out from the same tables the
// engine binds, so they cannot drift from the code.
import { listenerNames } from './listeners.js';
import { wordsOf } from './words.js';
import { playListeners, playPosts } from './plays.js';

// The served scripts a page loads beside its module script, and what each
// adds to the page's wire.
export const PAGE_LIBS = Object.freeze({
  host: Object.freeze({ src: '../host.js', listeners: [], posts: ['log', 'menu'] }),
  apart: Object.freeze({ src: '../lib/apart.js', listeners: ['apartPeers'], posts: ['apart'] }),
  'apart-extra': Object.freeze({ src: '../lib/apart-extra.js', listeners: [], posts: ['apart'] }),
  'dance-peer': Object.freeze({ src: '../lib/dance-peer.js', listeners: ['apartPeers'], posts: ['dance'] }),
});
// What the engine itself posts.
export const ENGINE_POSTS = Object.freeze(['log', 'ready', 'rect', 'grab', 'poll']);

const uniq = (xs) => Object.freeze([...new Set(xs)]);

// The finished character: its configuration with id, kind, prefix and the
// derived words, listeners and posts (cfg.posts: what its own modules post).
export function defineCharacter(cfg) {
  for (const k of ['id', 'kind', 'prefix']) if (typeof cfg[k] !== 'string' || !cfg[k]) throw new Error(`a character needs ${k}`);
  const libs = ['host', ...(cfg.libs || []).filter((l) => l !== 'host')];
  for (const l of libs) if (!PAGE_LIBS[l]) throw new Error(`${cfg.id}: no page script ${l}`);
  return Object.freeze({
    ...cfg,
    libs: Object.freeze(libs),
    words: uniq(wordsOf(cfg)),
    listeners: uniq([...Object.values(listenerNames(cfg)), ...playListeners(cfg.plays), ...libs.flatMap((l) => PAGE_LIBS[l].listeners)]),
    posts: uniq([...ENGINE_POSTS, ...playPosts(cfg.plays), ...libs.flatMap((l) => PAGE_LIBS[l].posts), ...(cfg.posts || [])]),
  });
}

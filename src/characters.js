// The cast that the bar lists, in the bar's order. An id outside the cast is
// never shown and never an error.
(function (root) {
  'use strict';

  const cast = Object.freeze([
    Object.freeze({ id: 'bluebird', name: 'Pipa', does: 'Companion keeper.' }),
    Object.freeze({ id: 'hero-jolter', name: 'Jolter', does: 'Desk defender.' }),
    Object.freeze({ id: 'cat-toffee', name: 'Toffee', does: 'Trouble maker.' }),
    Object.freeze({ id: 'hero-corvan', name: 'Corvan', does: 'Shadow walker.' }),
  ]);
  const ids = Object.freeze(cast.map((c) => c.id));
  const shipped = Object.freeze(ids.slice());

  root.QuillCharacters = Object.freeze({
    cast,
    list: cast.map((c) => ({ id: c.id, name: c.name })),
    ids,
    shipped,
    castOf: (id) => cast.find((c) => c.id === id) || null,
    hidden: (id) => !shipped.includes(id),
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);

// The cast that the bar lists, in the bar's order. An id outside the cast is
// never shown and never an error.
(function (root) {
  'use strict';

  const TABLE = __BRAMBLE_TABLE__('roster.json');
  const nameOf = (id) => TABLE.roster.find((p) => p.id === id).name;
  const cast = Object.freeze(TABLE.cast.map((c) => Object.freeze({ id: c.id, name: nameOf(c.id), does: c.does })));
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

// Kept in Corvan's folder for the bundle's file list; no page loads it. His
// doorways are drawn by fx-ember-still.js.
export {};

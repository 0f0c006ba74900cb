// Bakes and encodes one coat off the main thread (the coats are independent).
import { parentPort, workerData } from 'node:worker_threads';
import { pieces, sheet } from './body.mjs';
import { coatTexture, encode } from './coat.mjs';

const list = pieces();
const { coat, size, quality } = workerData;
const buf = await encode.webp(coatTexture(list, sheet(list), coat, size), size, quality ? { quality } : {});
parentPort.postMessage(buf);

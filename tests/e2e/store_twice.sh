#!/usr/bin/env bash
# Writes a token in one start and reads it back in the next one.
set -eu
harness=$1
rm -rf "$LOCALAPPDATA"
token="t$RANDOM$RANDOM"
"$harness" store-write "$token"
"$harness" store-read "$token"

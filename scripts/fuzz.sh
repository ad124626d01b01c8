#!/usr/bin/env bash
# Fuzzing of the archive reader.  Nothing to run yet.
set -euo pipefail
echo "fuzz.sh: no fuzz targets yet"

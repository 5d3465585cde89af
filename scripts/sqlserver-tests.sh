#!/usr/bin/env bash
# Runs the SQL Server back end's suite (tests/database_mssql) against a real
# server. It is not part of CTest: there is no SQL Server on the build machines.
#
#   KORVANDI_MSSQL_CONNECTION='Driver=FreeTDS;Server=host,1433;Database=scratch;TDS_Version=7.4;UID=user;PWD=secret' \
#       scripts/sqlserver-tests.sh [build folder] [gtest arguments...]
#
# The login must be allowed to create databases: each test makes its own beside
# the one named and drops it at its end. Without the variable every test skips.
set -euo pipefail
build=${1:-build}
shift || true
binary="$build/tests/database_mssql/database_mssql_tests"
if [[ ! -x $binary ]]; then
    echo "$binary is missing: build it with  cmake --build $build --target database_mssql_tests" >&2
    exit 2
fi
if [[ -z ${KORVANDI_MSSQL_CONNECTION:-} ]]; then
    echo "KORVANDI_MSSQL_CONNECTION is not set: the SQL Server tests skip." >&2
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
exec "$binary" "$@"

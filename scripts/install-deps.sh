#!/usr/bin/env bash
# Installs the Debian packages the helper, its tests, the demo and the benchmarks need.
# Idempotent: packages already present are left alone and nothing is fetched for them.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-dev pkg-config
  dpkg-dev file
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev nlohmann-json3-dev libutf8proc-dev libxxhash-dev
  libspng-dev libdeflate-dev zlib1g-dev libjpeg-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr tesseract-ocr-script-latn
  libx11-dev libxext-dev libxtst-dev libxrandr-dev libxcomposite-dev libxdamage-dev libxfixes-dev libxft-dev libfontconfig-dev
  fonts-dejavu-core xvfb x11-utils xauth openbox libxi-dev
  libglib2.0-dev
  imagemagick unicode-data python3 python3-yaml
  nodejs
  chromium
  fonts-inter fonts-roboto fonts-noto-core fonts-cantarell fonts-liberation2
)
# npm drives the MCP client of the integration tests. A nodejs from another
# archive (NodeSource) carries its own npm and conflicts with Debian's package.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

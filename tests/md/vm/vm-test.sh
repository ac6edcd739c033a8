#!/bin/bash
# The md driver on a real kernel: fetches Debian's kernel and mdadm into
# BUILD/vm-cache (once), builds the initramfs from this build, and boots one
# VM per case (or the bench, named alone) with its own sparse disks, as many side by side as there are
# cores (at most VM_JOBS, default 4). Exits 1 when a case fails.
# Usage: vm-test.sh BUILD [CASE...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
cache="$build/vm-cache"
work="$build/vm-test"
# Disks are sparse files of this size (PATA ones for RAID 0/1 too).
disk_size=128M
# The bench (not a test case: make bench runs it) times copies of 1 GiB.
bench_disk_size=1G
# A blkdebug rule fails the added disk's writes over this sector (32 MiB
# in: well inside the copy, past md's data offset).
inject_sector=65536
all_cases=(smoke create raid01 refuse failover rebuild verify rename ioerror monitor)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=("${all_cases[@]}")

for tool in qemu-system-x86_64 dpkg-deb apt-get; do
  command -v "$tool" >/dev/null || { echo "vm-test: $tool is missing (make deps installs it)" >&2; exit 1; }
done
[ -x /bin/busybox ] || { echo "vm-test: /bin/busybox is missing (busybox-static; make deps installs it)" >&2; exit 1; }
for program in arvenzactl libarvenza_md.so; do
  [ -e "$build/bin/$program" ] || { echo "vm-test: $build/bin/$program is not built" >&2; exit 1; }
done
bash "$here/fetch-packages.sh" "$cache" || exit 1
rm -rf "$work"
mkdir -p "$work"
bash "$here/make-initramfs.sh" "$cache" "$build/bin" "$work/initrd.gz" || exit 1

# The disks each case boots with: AHCI disks, and PATA ones for RAID 0/1.
disks_of() {
  case $1 in
    raid01) echo 0 4 ;;
    refuse|verify|bench) echo 2 0 ;;
    failover|rebuild|ioerror|monitor) echo 3 0 ;;
    *) echo 4 0 ;;
  esac
}

run_case() {  # case: boots it (twice for rename), the report goes to its folder
  local name=$1 folder="$work/$1" ahci pata n
  mkdir -p "$folder"
  read -r ahci pata < <(disks_of "$name")
  size=$disk_size
  [ "$name" = bench ] && size=$bench_disk_size
  for ((n = 0; n < ahci; n++)); do truncate -s "$size" "$folder/d$n.img"; done
  for ((n = 0; n < pata; n++)); do truncate -s $disk_size "$folder/p$n.img"; done
  if [ "$name" = ioerror ]; then
    printf '[inject-error]\nevent = "write_aio"\nerrno = "5"\nsector = "%d"\n' "$inject_sector" > "$folder/d2.blkdebug"
    echo "arvenza.inject=$inject_sector" > "$folder/append"
  fi
  if [ "$name" = rename ]; then
    bash "$here/run-case.sh" "$cache" "$work/initrd.gz" "$folder" rename1 &&
      bash "$here/run-case.sh" "$cache" "$work/initrd.gz" "$folder" rename2
  else
    bash "$here/run-case.sh" "$cache" "$work/initrd.gz" "$folder" "$name"
  fi
}

jobs=${VM_JOBS:-4}
cores=$(nproc)
[ "$cores" -lt "$jobs" ] && jobs=$cores
start=$(date +%s)
running=0
for name in "${cases[@]}"; do
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  (run_case "$name" > "$work/$name.report" 2>&1; echo $? > "$work/$name.status") &
  running=$((running + 1))
done
wait
failed=()
for name in "${cases[@]}"; do
  cat "$work/$name.report"
  [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || failed+=("$name")
done
echo "vm-test: ${#cases[@]} cases in $(($(date +%s) - start)) s on $jobs VMs at a time"
if [ ${#failed[@]} -gt 0 ]; then
  echo "vm-test: FAILED: ${failed[*]} (logs in $work)"
  exit 1
fi

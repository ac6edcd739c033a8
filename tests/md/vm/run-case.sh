#!/bin/bash
# Boots the VM once for one guest case and reports its result line.
# Usage: run-case.sh CACHE INITRD DISK_FOLDER CASE [qemu options...]
# The disks are DISK_FOLDER/d0.img ... on AHCI ports 0.. (created sparse when
# missing; an existing set carries over to the next boot), p0.img .. p3.img
# on a PATA controller when they exist; dN.blkdebug holds qemu's error
# rules for dN, and DISK_FOLDER/append words for the kernel command line.
# The guest's console goes to DISK_FOLDER/CASE.log.
set -uo pipefail
cache=$1 initrd=$2 disks=$3 case=$4
shift 4
kernel=$(ls "$cache"/root/boot/vmlinuz-* | head -1)
args=()
count=0
for image in "$disks"/d*.img; do
  [ -e "$image" ] || continue
  n=$(basename "$image" .img); n=${n#d}
  file=$image
  [ -f "$disks/d$n.blkdebug" ] && file="blkdebug:$disks/d$n.blkdebug:$image"
  args+=(-drive "file=$file,if=none,id=d$n,format=raw,cache=unsafe" -device "ide-hd,drive=d$n,bus=ide.$n")
  count=$((count + 1))
done
if [ -e "$disks/p0.img" ]; then
  args+=(-device piix3-ide,id=pata)
  for n in 0 1 2 3; do
    args+=(-drive "file=$disks/p$n.img,if=none,id=p$n,format=raw,cache=unsafe"
           -device "ide-hd,drive=p$n,bus=pata.$((n / 2)),unit=$((n % 2))")
    count=$((count + 1))
  done
fi
extra=""
[ -f "$disks/append" ] && extra=" $(cat "$disks/append")"
# One virtual CPU: the harness runs as many VMs side by side as it has cores.
accel=(-accel tcg)
[ -w /dev/kvm ] && accel=(-accel kvm -accel tcg)
log="$disks/$case.log"
start=$(date +%s%N)
timeout "${VM_BOOT_LIMIT:-150}" qemu-system-x86_64 -machine q35 "${accel[@]}" -m 512 -smp 1 -nographic -no-reboot \
  -nic none -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 quiet panic=-1 arvenza.case=$case arvenza.disks=$count$extra" "${args[@]}" "$@" \
  < /dev/null > "$log" 2>&1
end=$(date +%s%N)
ms=$(((end - start) / 1000000))
seconds=$(printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)))
if grep -q "ARVENZA-RESULT: PASS $case" "$log"; then
  echo "vm-test: $case passed (${seconds} s)"
  exit 0
fi
echo "vm-test: $case FAILED (${seconds} s); the guest said:"
grep -v '^\s*$' "$log" | tail -40
exit 1

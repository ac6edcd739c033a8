#!/bin/bash
# Builds the VM's initramfs at test time: busybox (static), the ATA and md
# modules of the unpacked kernel, mdadm, the md driver, arvenzactl with the
# libraries ldd names, and the guest's test scripts.
# Usage: make-initramfs.sh CACHE BIN_DIR OUTPUT
set -euo pipefail
cache=$1 bin=$2 output=$3
here=$(cd "$(dirname "$0")" && pwd)
root="$cache/root"
kver=$(ls "$root/lib/modules" | head -1)
stage=$(mktemp -d "${TMPDIR:-/tmp}/arvenza-initramfs-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,sbin,lib,lib64,modules,proc,sys,dev,tmp,run,etc,var/lib,mnt,tests}
cp /bin/busybox "$stage/bin/busybox"
# In the order the kernel needs them.
modules="crypto/crct10dif_common lib/crc-t10dif lib/crc64 lib/crc64-rocksoft block/t10-pi
  drivers/scsi/scsi_common drivers/scsi/scsi_mod drivers/ata/libata drivers/ata/libahci drivers/ata/ahci
  drivers/scsi/sd_mod drivers/ata/ata_piix drivers/md/md-mod drivers/md/raid0 drivers/md/raid1 drivers/md/linear"
: > "$stage/modules/order"
for m in $modules; do
  cp "$root/lib/modules/$kver/kernel/$m.ko" "$stage/modules/"
  echo "$(basename "$m").ko" >> "$stage/modules/order"
done
copy_with_libraries() {  # program destination
  cp "$1" "$stage/$2"
  ldd "$1" | awk '/=> \//{print $3} /^\t\/lib64/{print $1}' | while read -r lib; do
    [ -f "$stage/lib/$(basename "$lib")" ] || cp -L "$lib" "$stage/lib/"
  done
}
copy_with_libraries "$root/sbin/mdadm" sbin/mdadm
copy_with_libraries "$bin/arvenzactl" bin/arvenzactl
copy_with_libraries "$bin/libarvenza_md.so" lib/libarvenza_md.so
cp -L /lib64/ld-linux-x86-64.so.2 "$stage/lib64/"
cp "$here/init" "$stage/init"
cp "$here"/guest/*.sh "$stage/tests/"
chmod +x "$stage/init" "$stage"/tests/*.sh
(cd "$stage" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 > "$output"

#!/usr/bin/env perl
# Prints a PE file's stored checksum and the one its bytes give, as Windows computes it: the
# 16-bit words summed with the carry folded back, the field itself counted as zero, plus the
# file's length. A signing tool that writes the certificate table must set it again.
#   pe-checksum.pl FILE   prints "STORED COMPUTED" in hex
use strict;
use warnings;

open(my $in, '<:raw', $ARGV[0]) or die "$ARGV[0]: $!\n";
my $data = do { local $/; <$in> };
# The field follows the signature (4), the file header (20) and 64 bytes of the optional header.
my $at = unpack('V', substr($data, 60, 4)) + 88;
my $stored = unpack('V', substr($data, $at, 4));
substr($data, $at, 4) = "\0" x 4;
my $length = length($data);
$data .= "\0" if $length % 2;
my $sum = 0;
for my $word (unpack('v*', $data)) {
  $sum += $word;
  $sum = ($sum & 0xffff) + ($sum >> 16);
}
printf "%08x %08x\n", $stored, $sum + $length;

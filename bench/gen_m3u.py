#!/usr/bin/env python3
"""Writes the playlist that `oxlen-bench m3u-gen` generates in memory, as a file for `oxlen-bench m3u`.

usage: gen_m3u.py DISTINCT REPEATS OUT [same|distinct]
The shape is generatedPlaylist() in kind_m3u.cpp (feed tvg-ids, logos, 40 groups, a CDN path per
channel, one channel in ten without a tvg-id); keep the two alike.
"""
import sys


def main():
    distinct, repeats, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    urls = sys.argv[4] if len(sys.argv) > 4 else "same"
    with open(out, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n")
        for r in range(repeats):
            for i in range(distinct):
                n = str(i)
                line = "#EXTINF:-1"
                if i % 10 != 0:
                    line += ' tvg-id="Channel' + n + '.us@HD"'
                line += (' tvg-logo="https://img.example/logos/' + n + '.png" group-title="Group ' + str(i % 40) +
                         '",Channel ' + n + "\n")
                line += "https://cdn" + str(i % 7) + ".example/hls/live/" + n + "/channel" + n + "/master.m3u8"
                if urls == "distinct":
                    line += "?copy=" + str(r)
                f.write(line + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a playlist of channels, movies and series episodes for `oxlen-bench catalog-ui`.

usage: gen_catalog_m3u.py TOTAL OUT
Of TOTAL entries 45 % are movies (in 60 groups, with years), 30 % channels (one in twenty a news
or sports channel, "Haber Spor ...") and 25 % episodes of series of 20 episodes each.
"""
import sys


def main():
    total, out = int(sys.argv[1]), sys.argv[2]
    movies = total * 45 // 100
    channels = total * 30 // 100
    episodes = total - movies - channels
    with open(out, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n")
        for i in range(channels):
            name = ("Haber Spor " if i % 20 == 0 else "Channel ") + str(i)
            f.write('#EXTINF:-1 tvg-id="Ch%d.tr" tvg-logo="https://img.example/logos/%d.png" group-title="TV %d",%s\n'
                    % (i, i, i % 40, name))
            f.write("https://cdn%d.example/hls/%d/index.m3u8\n" % (i % 7, i))
        for i in range(movies):
            f.write('#EXTINF:-1 tvg-logo="https://img.example/posters/%d.jpg" group-title="Films %d",Film %d (%d)\n'
                    % (i, i % 60, i, 1960 + i % 64))
            f.write("https://cdn%d.example/vod/films/%d.mp4\n" % (i % 7, i))
        for i in range(episodes):
            show, number = i // 20, i % 20 + 1
            f.write('#EXTINF:-1 group-title="Shows %d",Show %d S01E%02d\n' % (show % 30, show, number))
            f.write("https://cdn%d.example/vod/shows/%d.mp4\n" % (i % 7, i))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a synthetic Xtream get_vod_streams reply shaped like a large panel's movie list.

usage: gen_vod_streams.py N_ENTRIES OUT [SEED]
Each entry has the fields panels send (num, name, stream_type, stream_id, stream_icon, rating,
rating_5based, added, category_id, container_extension, custom_sid, direct_source), Turkish and
German names, numbers sometimes as texts, and 60 categories.
"""
import json, random, sys


def main():
    n = int(sys.argv[1]); out = sys.argv[2]
    rnd = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 11)
    words = ["Gölge", "Işık", "Straße", "Über", "Şehir", "Ağaç", "Film", "Drama", "Komedi", "Aksiyon",
             "Gerilim", "Klasik", "Nacht", "Früh", "Yol", "Deniz", "Kış", "Sommer", "Last", "Dawn"]
    with open(out, "w", encoding="utf-8") as f:
        f.write("[")
        for i in range(n):
            name = " ".join(rnd.choice(words) for _ in range(rnd.randint(1, 4)))
            entry = {
                "num": i + 1,
                "name": f"{name} ({1960 + i % 64})",
                "stream_type": "movie",
                "stream_id": 500000 + i,
                "stream_icon": f"http://img.example/vod/{500000 + i}.jpg",
                "rating": str(round(rnd.random() * 10, 1)) if rnd.random() < 0.7 else rnd.randint(0, 10),
                "rating_5based": round(rnd.random() * 5, 1),
                "added": str(1600000000 + i * 37),
                "category_id": str(1 + i % 60),
                "container_extension": rnd.choice(["mp4", "mkv", "avi"]),
                "custom_sid": "",
                "direct_source": "",
            }
            if i:
                f.write(",")
            f.write(json.dumps(entry, ensure_ascii=False, separators=(",", ":")))
        f.write("]")


if __name__ == "__main__":
    main()

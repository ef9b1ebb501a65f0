#!/usr/bin/env python3
"""One-day batch requests of random places (latitudes to 65 degrees) on random dates from 1900
to 2100, in random order, each with the whole-hour offset nearest its longitude: the requests
that the batch's measuring scripts run.

    random_requests.py COUNT SEED > requests.jsonl
"""
import datetime
import random
import sys

count, seed = int(sys.argv[1]), int(sys.argv[2])
random.seed(seed)
first = datetime.date(1900, 1, 1).toordinal()
last = datetime.date(2100, 12, 31).toordinal()
for i in range(count):
    lat, lon = random.uniform(-65, 65), random.uniform(-180, 180)
    date = datetime.date.fromordinal(random.randint(first, last)).isoformat()
    hours = max(-12, min(14, round(lon / 15)))
    offset = ("+" if hours >= 0 else "-") + "%02d:00" % abs(hours)
    print('{"id":%d,"lat":%.4f,"lon":%.4f,"date":"%s","offset":"%s"}' % (i, lat, lon, date, offset))

"""The workload asset builder: makes every model, picture and reference file
that "tarvo-workload.vlix" holds under workload/, from sources in this tree.

Shared modules live here; each workload has its own module under workloads/.
See PROVENANCE.md beside this package for what is built and how to add a
workload.
"""

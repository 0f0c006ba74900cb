// Tries to leave the app's pages the way the query names.
const how = location.search.slice(1);
if (how === 'link') document.getElementById('out').click();
if (how === 'form') document.getElementById('form').submit();
if (how === 'file') location.href = 'file:///etc/hostname';
